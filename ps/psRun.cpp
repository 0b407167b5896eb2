/*
 * psRun.cpp --
 *
 *	Running Ghostscript as a child process.  One thread does everything:
 *	whenever the reader waits for output, poll() waits on the child's
 *	standard output, its standard error and (while input is left) its
 *	standard input, all non-blocking, so that a child that writes before
 *	it has read everything, or writes much on its standard error, never
 *	blocks against us.  The child gets a private scratch directory as
 *	TMPDIR, which is removed with whatever it holds once the child has
 *	been reaped: Ghostscript leaves its copy of a PDF read from standard
 *	input behind when it is stopped early.
 */

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "psRun.h"

extern char **environ;

namespace {

enum {
    PS_RUN_BUFFER = 256 * 1024,	/* Output read from the child at once. */
    PS_RUN_PIPE_SIZE = 1024 * 1024,
				/* Pipe size asked for the child's standard
				 * output (fewer wake-ups per page). */
    PS_RUN_GRACE_MS = 100	/* How long a failed child whose pipes are
				 * closed may take to exit (and say why)
				 * before it is killed. */
};

/* The monotonic clock in milliseconds. */
long long
PsNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long) ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/*
 * PsHighFd --
 *	Moves a new descriptor above the standard three (where a process
 *	with a closed standard stream may have got it), so that installing
 *	it as the child's 0, 1 or 2 never meets itself.  Returns the
 *	descriptor (close-on-exec), or -1 with errno.
 */

int
PsHighFd(int fd)
{
    if (fd > 2) {
	return fd;
    }
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    close(fd);
    errno = saved;
    return high;
}

/* Closes a descriptor if open and marks it closed. */
void
PsClose(int *fdPtr)
{
    if (*fdPtr >= 0) {
	close(*fdPtr);
	*fdPtr = -1;
    }
}

/*
 * A pipe whose two ends are close-on-exec and above the standard three.
 */
struct PsPipe {
    int fd[2] = {-1, -1};	/* Read end, write end. */
    ~PsPipe() {
	PsClose(&fd[0]);
	PsClose(&fd[1]);
    }
    bool Open() {
	if (pipe2(fd, O_CLOEXEC) != 0) {
	    return false;
	}
	fd[0] = PsHighFd(fd[0]);
	fd[1] = PsHighFd(fd[1]);
	return fd[0] >= 0 && fd[1] >= 0;
    }
    /* Hands one end over to the caller. */
    int Take(int i) {
	int f = fd[i];
	fd[i] = -1;
	return f;
    }
};

/* Spawn attributes and file actions, destroyed on every way out. */
struct PsSpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    bool haveAttr = false, haveActions = false;
    ~PsSpawnSetup() {
	if (haveAttr) {
	    posix_spawnattr_destroy(&attr);
	}
	if (haveActions) {
	    posix_spawn_file_actions_destroy(&actions);
	}
    }
};

/*
 * PsRemoveScratch --
 *	Removes a scratch directory and the files in it.
 */

void
PsRemoveScratch(const char *dir)
{
    DIR *d = opendir(dir);
    if (d != nullptr) {
	int dfd = dirfd(d);
	struct dirent *e;
	while ((e = readdir(d)) != nullptr) {
	    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
		unlinkat(dfd, e->d_name, 0);
	    }
	}
	closedir(d);
    }
    rmdir(dir);
}

/* The signals that the child gets back at their default action (the
 * application may ignore or catch them; Tcl ignores SIGPIPE). */
const int psDefaultSignals[] = {
    SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
    SIGCHLD, SIGXCPU, SIGXFSZ
};

} // namespace

/*
 * PsRun::Start --
 *	Makes the three pipes and the scratch directory and spawns the
 *	child.  On failure nothing is left open and the interpreter holds
 *	the message that Tcl's own pipelines give for the same failure.
 */

int
PsRun::Start(Tcl_Interp *interp, const char *const argv[], PsInput *in,
	double timeout, double memoryBytes)
{
    PsPipe inPipe, outPipe, errPipe;
    const char *failure = !inPipe.Open()
	    ? "couldn't create input pipe for command: "
	    : !outPipe.Open() ? "couldn't create output pipe for command: "
	    : !errPipe.Open() ? "couldn't create error file for command: "
	    : nullptr;
    if (failure != nullptr) {
	errorNumber = errno;
	Tcl_AppendResult(interp, failure, Tcl_PosixError(interp),
		(char *) nullptr);
	return TCL_ERROR;
    }

    /* The environment, with TMPDIR naming a directory of the child's
     * own (or as it is, when none can be made). */
    const char *tmp = getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] == '\0') {
	tmp = "/tmp";
    }
    if (snprintf(scratch, sizeof(scratch), "%s/orvgs-XXXXXX", tmp)
	    >= (int) sizeof(scratch) || mkdtemp(scratch) == nullptr) {
	scratch[0] = '\0';
    }
    size_t count = 0;
    while (environ[count] != nullptr) {
	count++;
    }
    OrvBuffer envMem;
    if (!envMem.Allocate((count + 2) * sizeof(char *), interp)) {
	return TCL_ERROR;
    }
    char **envp = (char **) envMem.Get();
    size_t n = 0;
    OrvDString tmpVar;
    if (scratch[0] != '\0') {
	Tcl_DStringAppend(tmpVar.Get(), "TMPDIR=", -1);
	Tcl_DStringAppend(tmpVar.Get(), scratch, -1);
	envp[n++] = Tcl_DStringValue(tmpVar.Get());
    }
    for (size_t i = 0; i < count; i++) {
	if (scratch[0] == '\0' || strncmp(environ[i], "TMPDIR=", 7) != 0) {
	    envp[n++] = environ[i];
	}
    }
    envp[n] = nullptr;

    PsSpawnSetup setup;
    int rc = posix_spawnattr_init(&setup.attr);
    setup.haveAttr = rc == 0;
    if (rc == 0) {
	rc = posix_spawn_file_actions_init(&setup.actions);
	setup.haveActions = rc == 0;
    }
    if (rc == 0) {
	sigset_t none, defaults;
	sigemptyset(&none);
	sigemptyset(&defaults);
	for (int sig : psDefaultSignals) {
	    sigaddset(&defaults, sig);
	}
	rc = posix_spawnattr_setsigmask(&setup.attr, &none);
	if (rc == 0) {
	    rc = posix_spawnattr_setsigdefault(&setup.attr, &defaults);
	}
	if (rc == 0) {
	    rc = posix_spawnattr_setflags(&setup.attr,
		    POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
	}
    }
    if (rc == 0) {
	rc = posix_spawn_file_actions_adddup2(&setup.actions, inPipe.fd[0], 0);
    }
    if (rc == 0) {
	rc = posix_spawn_file_actions_adddup2(&setup.actions, outPipe.fd[1],
		1);
    }
    if (rc == 0) {
	rc = posix_spawn_file_actions_adddup2(&setup.actions, errPipe.fd[1],
		2);
    }
    pid_t child = -1;
    if (rc == 0) {
	rc = posix_spawnp(&child, argv[0], &setup.actions, &setup.attr,
		(char *const *) argv, envp);
    }
    if (rc != 0) {
	if (scratch[0] != '\0') {
	    rmdir(scratch);
	    scratch[0] = '\0';
	}
	errorNumber = rc;
	Tcl_SetErrno(rc);
	Tcl_AppendResult(interp, "couldn't execute \"", argv[0], "\": ",
		Tcl_PosixError(interp), (char *) nullptr);
	return TCL_ERROR;
    }
    pid = child;
    inFd = inPipe.Take(1);
    outFd = outPipe.Take(0);
    errFd = errPipe.Take(0);
    fcntl(inFd, F_SETFL, O_NONBLOCK);
    fcntl(outFd, F_SETFL, O_NONBLOCK);
    fcntl(errFd, F_SETFL, O_NONBLOCK);
#ifdef F_SETPIPE_SZ
    fcntl(outFd, F_SETPIPE_SZ, (int) PS_RUN_PIPE_SIZE);
#endif
    input = in;
    if (timeout > 0) {
	limited = true;
	deadline = PsNow() + (long long) (timeout * 1000.0 + 0.5);
	/* Should this process die without stopping the child, a child
	 * that only computes still ends: a CPU-time limit a little past
	 * the time limit. */
	struct rlimit lim;
	lim.rlim_cur = (rlim_t) timeout + 2;
	lim.rlim_max = lim.rlim_cur + 1;
	prlimit(pid, RLIMIT_CPU, &lim, nullptr);
    }
    if (memoryBytes > 0 && memoryBytes < (double) RLIM_INFINITY) {
	/* The child has not been given its input yet, so what it takes
	 * from here on is held to the limit. */
	struct rlimit lim;
	lim.rlim_cur = lim.rlim_max = (rlim_t) memoryBytes;
	prlimit(pid, RLIMIT_AS, &lim, nullptr);
    }
    return TCL_OK;
}

/* Milliseconds to the deadline (at least 0), or -1 for no limit. */
long long
PsRun::MillisecondsLeft() const
{
    if (!limited) {
	return -1;
    }
    long long left = deadline - PsNow();
    return left > 0 ? left : 0;
}

/* Closes the child's standard input. */
void
PsRun::CloseInput()
{
    PsClose(&inFd);
    pieceLeft = 0;
}

/*
 * PsRun::Feed --
 *	Writes as much input as the pipe takes without blocking, fetching
 *	further pieces as the ones before are written.  Closes the child's
 *	standard input after the last piece, or when the child no longer
 *	reads it (its later input is then dropped).
 */

void
PsRun::Feed()
{
    while (inFd >= 0) {
	if (pieceLeft == 0) {
	    pieceLeft = inputDone ? 0 : input->Next(&piece);
	    if (pieceLeft <= 0) {
		inputDone = true;
		CloseInput();
		return;
	    }
	}
	ssize_t w = write(inFd, piece, (size_t) pieceLeft);
	if (w < 0) {
	    if (errno == EINTR) {
		continue;
	    }
	    if (errno != EAGAIN && errno != EWOULDBLOCK) {
		CloseInput();
	    }
	    return;
	}
	piece += w;
	pieceLeft -= (int) w;
    }
}

/* Reads what the child has written on its standard error, keeping the
 * first PS_RUN_ERROR_KEEP bytes; closes it at its end. */
void
PsRun::DrainErrors()
{
    char chunk[4096];
    while (errFd >= 0) {
	ssize_t r = read(errFd, chunk, sizeof(chunk));
	if (r < 0 && errno == EINTR) {
	    continue;
	}
	if (r <= 0) {
	    if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
		PsClose(&errFd);
	    }
	    return;
	}
	int keep = PS_RUN_ERROR_KEEP - errLength;
	if (keep > (int) r) {
	    keep = (int) r;
	}
	memcpy(errText + errLength, chunk, (size_t) keep);
	errLength += keep;
	errText[errLength] = '\0';
    }
}

/*
 * PsRun::Pump --
 *	Waits until more output has been read into the buffer (past end),
 *	feeding input and draining the standard error meanwhile.  Returns
 *	true when bytes were added, false when the output ended, failed or
 *	the time limit passed (status tells which; the child is then
 *	killed on a timeout).
 */

bool
PsRun::Pump()
{
    while (outFd >= 0) {
	struct pollfd fds[3];
	int nfds = 0;
	int outIndex = nfds;
	fds[nfds].fd = outFd;
	fds[nfds++].events = POLLIN;
	int errIndex = -1, inIndex = -1;
	if (errFd >= 0) {
	    errIndex = nfds;
	    fds[nfds].fd = errFd;
	    fds[nfds++].events = POLLIN;
	}
	if (inFd >= 0) {
	    inIndex = nfds;
	    fds[nfds].fd = inFd;
	    fds[nfds++].events = POLLOUT;
	}
	long long left = MillisecondsLeft();
	int ready = poll(fds, (nfds_t) nfds,
		left < 0 ? -1 : left > 1000000 ? 1000000 : (int) left);
	if (ready < 0) {
	    if (errno == EINTR) {
		continue;
	    }
	    status = PS_RUN_IOERROR;
	    errorNumber = errno;
	    return false;
	}
	if (ready == 0) {
	    if (MillisecondsLeft() == 0) {
		status = PS_RUN_TIMEOUT;
		Kill();
		return false;
	    }
	    continue;
	}
	if (inIndex >= 0 && fds[inIndex].revents != 0) {
	    Feed();
	}
	if (errIndex >= 0 && fds[errIndex].revents != 0) {
	    DrainErrors();
	}
	if (fds[outIndex].revents != 0) {
	    ssize_t r = read(outFd, buffer.Get() + end, (size_t) (capacity - end));
	    if (r > 0) {
		end += (int) r;
		return true;
	    }
	    if (r == 0) {
		PsClose(&outFd);
	    } else if (errno != EINTR && errno != EAGAIN
		    && errno != EWOULDBLOCK) {
		status = PS_RUN_IOERROR;
		errorNumber = errno;
		PsClose(&outFd);
	    }
	}
    }
    return false;
}

unsigned char *
PsRun::Fetch(int count)
{
    if (count < 0) {
	return nullptr;
    }
    if (end - pos < count) {
	if (count > capacity - pos) {
	    /* Make room: move the unfetched bytes to the front, growing the
	     * buffer when a fetch needs more than it holds. */
	    int want = count > PS_RUN_BUFFER ? count : PS_RUN_BUFFER;
	    if (want > capacity) {
		OrvBuffer bigger;
		if (!bigger.Allocate((size_t) want)) {
		    status = PS_RUN_IOERROR;
		    errorNumber = ENOMEM;
		    return nullptr;
		}
		if (end > pos) {
		    memcpy(bigger.Get(), buffer.Get() + pos, (size_t) (end - pos));
		}
		buffer.Swap(bigger);
		capacity = want;
	    } else if (end > pos) {
		memmove(buffer.Get(), buffer.Get() + pos, (size_t) (end - pos));
	    }
	    end -= pos;
	    pos = 0;
	}
	while (end - pos < count) {
	    if (!Pump()) {
		return nullptr;
	    }
	}
    }
    unsigned char *p = buffer.Get() + pos;
    pos += count;
    return p;
}

/* Kills the child (not yet reaped, so the pid is still ours). */
void
PsRun::Kill()
{
    if (pid > 0) {
	kill(pid, SIGKILL);
	killed = true;
    }
}

void
PsRun::Finish(bool patient)
{
    CloseInput();
    PsClose(&outFd);
    if (pid > 0) {
	/* When patient, a moment to exit by itself, reading what it still
	 * says on its standard error, which ends when it exits. */
	if (patient) {
	    long long graceEnd = PsNow() + PS_RUN_GRACE_MS;
	    if (limited && graceEnd > deadline) {
		graceEnd = deadline;
	    }
	    while (errFd >= 0) {
		long long left = graceEnd - PsNow();
		if (left <= 0) {
		    break;
		}
		struct pollfd fd = {errFd, POLLIN, 0};
		if (poll(&fd, 1, (int) left) > 0) {
		    DrainErrors();
		}
	    }
	}
	int st;
	pid_t r;
	while ((r = waitpid(pid, &st, WNOHANG)) < 0 && errno == EINTR) {
	}
	if (r == 0) {
	    Kill();
	    while ((r = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
	    }
	}
	if (r == pid && WIFSIGNALED(st) && !killed) {
	    exitSignal = WTERMSIG(st);
	}
	pid = -1;
    }
    DrainErrors();
    PsClose(&errFd);
    if (scratch[0] != '\0') {
	PsRemoveScratch(scratch);
	scratch[0] = '\0';
    }
}
