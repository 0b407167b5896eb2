# factsFuzz.tcl --
#
#	A mutation loop over the header facts of JPEG, PNG and GIF (EXIF
#	blocks, comments, profiles, text chunks, graphic control blocks) and
#	over JPEG reads with -orient 1 and -scale, for the sanitizer build;
#	not part of the suite.  Every input must give facts or a clear error.
#
#	xvfb-run -a env TCLLIBPATH=build-asan/lib \
#	    LD_PRELOAD=$(gcc -print-file-name=libasan.so) \
#	    LSAN_OPTIONS=suppressions=tests/lsan.supp \
#	    wish tests/fuzz/factsFuzz.tcl 100000 SEED
#
#	(the sanitizer runtime preloaded into wish alone, as the suite does).

package require Tk
wm withdraw .
package require orv::jpeg
package require orv::png
package require orv::gif

set rounds [expr {$argc > 0 ? [lindex $argv 0] : 100000}]
expr {srand([expr {$argc > 1 ? [lindex $argv 1] : 1}])}

# The seeds: a small JPEG with EXIF (both byte orders), comments, a
# profile and JFIF; a PNG with every text chunk and iCCP, before and after
# the image data; a GIF with comments and graphic control blocks.
set p [image create photo -width 9 -height 7]
$p put {{#ff0000 #00ff00} {#0000ff #ffffff}} -to 0 0 9 7
proc app {marker body} {
    return [binary format ccS 0xFF $marker [expr {[string length $body] + 2}]]$body
}
set exifII Exif\0\0II[binary format si 42 8][binary format s 3][binary format ssiss 0x0112 3 1 6 0][binary format ssii 0x010F 2 6 50][binary format ssii 0x8769 4 1 56][binary format i 0]Maker\0[binary format s 1][binary format ssii 0x829A 5 1 74][binary format i 0][binary format ii 1 125]
set exifMM Exif\0\0MM[binary format SI 42 8][binary format S 1][binary format SSISS 0x0112 3 1 8 0][binary format I 0]
set jpeg [binary decode base64 [$p data -format {jpeg -comment seed}]]
set jpegSeeds [list \
    [string range $jpeg 0 1][app 0xE1 $exifII][app 0xFE "a comment"][app 0xE2 ICC_PROFILE\0\1\1[string repeat P 40]][string range $jpeg 2 end] \
    [string range $jpeg 0 1][app 0xE1 $exifMM][string range $jpeg 2 end]]
proc chunk {type data} {
    binary format Ia4a*I [string length $data] $type $data [zlib crc32 $type$data]
}
set png [binary decode base64 [$p data -format png]]
set end [expr {[string length $png] - 12}]
set pngSeed [string range $png 0 32][chunk tEXt k\0v][chunk zTXt z\0\0[zlib compress [string repeat zz 50]]][chunk iCCP icc\0\0[zlib compress [binary format I 300][string repeat x 296]]][string range $png 33 [expr {$end - 1}]][chunk iTXt i\0\1\0de\0K\0[zlib compress "\u2713 text"]][chunk tIME [binary format Sccccc 2024 1 2 3 4 5]][string range $png $end end]
set gifSeed GIF89a[binary format ssccc 2 2 0x80 0 0]\0\0\0\xff\xff\xff!\xfe\x05hello\x00!\xf9\x04\x09\x0a\x00\x00\x00,[binary format ssssc 0 0 2 2 0]\x02\x02\x44\x01\x00!\xf9\x04\x04\x14\x00\x00\x00,[binary format ssssc 0 0 2 2 0]\x02\x02\x44\x01\x00;

proc mutate {data} {
    set n [string length $data]
    for {set e [expr {1 + int(rand() * 6)}]} {$e > 0} {incr e -1} {
	set at [expr {int(rand() * $n)}]
	switch [expr {int(rand() * 5)}] {
	    0 { set data [string replace $data $at $at [format %c [expr {int(rand() * 256)}]]] }
	    1 { set data [string replace $data $at $at \xff] }
	    2 { set data [string replace $data $at $at \x00] }
	    3 { set data [string range $data 0 $at] }
	    4 { set data [string replace $data $at $at [string repeat [string index $data $at] 3]] }
	}
	set n [string length $data]
	if {$n == 0} {
	    break
	}
    }
    return $data
}

set counts [dict create ok 0 error 0]
for {set i 0} {$i < $rounds} {incr i} {
    switch [expr {$i % 4}] {
	0 - 1 {
	    set d [mutate [lindex $jpegSeeds [expr {$i % 2}]]]
	    set r [catch {orv::jpeg::info -data $d}]
	    if {$i % 8 == 0} {
		catch {image delete q}
		catch {image create photo q -data $d -format {jpeg -orient 1 -scale 3/8}}
	    }
	}
	2 { set r [catch {orv::png::info -data [mutate $pngSeed]}] }
	3 { set r [catch {orv::gif::info -data [mutate $gifSeed]}] }
    }
    dict incr counts [expr {$r ? "error" : "ok"}]
}
puts "$rounds inputs: $counts"
exit 0
