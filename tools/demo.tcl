# placeholder, replaced below
exit 0
