/* Preloaded into i386 Wine running under qemu user-mode emulation.
 *
 * qemu (7.2) delivers a guest fault's signal after it has cleared the
 * exception number, so the signal context says trap -1 ("unknown"). Wine's
 * i386 handlers pick the Windows exception by the trap number: a page fault
 * reported as trap -1 becomes an illegal instruction, so stack guard pages
 * and caught access violations kill the program. The signal's own si_code
 * still tells what happened; this library wraps the handlers Wine installs
 * and puts the trap number back before Wine reads it. The error code (write
 * or read) is kept by qemu and left alone.
 *
 * Built inside the i386 chroot by scripts/emulation/setup.sh:
 *   gcc -O2 -shared -fPIC -o qemu-trapno.so qemu-trapno.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ucontext.h>

enum {
    kTrapDebug = 1,
    kTrapBreakpoint = 3,
    kTrapInvalidOpcode = 6,
    kTrapProtection = 13,
    kTrapPageFault = 14,
};

typedef void (*InfoHandler)(int, siginfo_t *, void *);
typedef int (*SigactionFn)(int, const struct sigaction *, struct sigaction *);

/* The handlers as their owner installed them, by signal number. */
static struct sigaction installed[_NSIG];

static int TrapFor(int sig, int code)
{
    switch (sig) {
    case SIGSEGV:
        if (code == SEGV_MAPERR || code == SEGV_ACCERR) return kTrapPageFault;
        if (code == SI_KERNEL) return kTrapProtection;
        break;
    case SIGILL:
        return kTrapInvalidOpcode;
    case SIGTRAP:
        if (code == TRAP_TRACE) return kTrapDebug;
        if (code == SI_KERNEL || code == TRAP_BRKPT) return kTrapBreakpoint;
        break;
    }
    return -1;
}

/* Runs on the signal stack before any Wine code: touches no TLS, no errno. */
static void FixTrapThenForward(int sig, siginfo_t *info, void *context)
{
    ucontext_t *uc = context;
    if (uc && info && (int)uc->uc_mcontext.gregs[REG_TRAPNO] == -1) {
        int trap = TrapFor(sig, info->si_code);
        if (trap >= 0) uc->uc_mcontext.gregs[REG_TRAPNO] = trap;
    }
    installed[sig].sa_sigaction(sig, info, context);
}

static int Wrapped(int sig)
{
    return sig == SIGSEGV || sig == SIGILL || sig == SIGTRAP;
}

int sigaction(int sig, const struct sigaction *act, struct sigaction *old)
{
    static SigactionFn real;
    if (!real) real = (SigactionFn)dlsym(RTLD_NEXT, "sigaction");
    if (sig <= 0 || sig >= _NSIG || !Wrapped(sig)) return real(sig, act, old);

    struct sigaction previous = installed[sig];
    struct sigaction wrapped;
    const struct sigaction *to_install = act;
    if (act && (act->sa_flags & SA_SIGINFO)) {
        wrapped = *act;
        wrapped.sa_sigaction = FixTrapThenForward;
        to_install = &wrapped;
    }
    /* In place before the wrapper can run. */
    if (act) installed[sig] = *act;
    struct sigaction kernel_old;
    int result = real(sig, to_install, &kernel_old);
    if (result != 0) {
        installed[sig] = previous;
        return result;
    }
    if (old) {
        /* Report the owner's handler, not the wrapper. */
        *old = kernel_old;
        if (kernel_old.sa_flags & SA_SIGINFO && kernel_old.sa_sigaction == FixTrapThenForward)
            old->sa_sigaction = previous.sa_sigaction;
    }
    return 0;
}
