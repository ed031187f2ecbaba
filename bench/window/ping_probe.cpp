// A window-manager ping client for measuring how soon a running program's
// window thread answers. It sends _NET_WM_PING to the program's window, the
// next one 5 ms after each answer, and reads the window thread's processor
// time (the main thread: tid == pid) from /proc.
//
//   korvane-ping-probe --pid PID [--window XID] [--gap MS]
//
// Commands on stdin, one a line:
//   mark NAME     ends the current phase (once no ping is outstanding), prints
//                 its line and starts the phase NAME
//   settle MS     waits until the thread used at most the idle rate over MS
//                 (at most 120 s), then prints "settled"
//   idle          takes the current phase's processor rate as the idle rate
//                 (pings, caret); later lines report "net_cpu_ms" beside it
//   end           ends the current phase and exits
// A phase line: "phase NAME wall_ms=... pings=... worst_ms=... over50=...
// over100=... cpu_ms=... net_cpu_ms=...".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int gPid;

// The main thread's processor time in ms: schedstat (ns) when the kernel
// keeps it, else utime + stime of stat (clock ticks).
static double threadCpuMs(void) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", gPid, gPid);
  FILE *f = fopen(path, "r");
  if (f) {
    unsigned long long ns = 0;
    const int got = fscanf(f, "%llu", &ns);
    fclose(f);
    if (got == 1 && ns > 0) return ns / 1e6;
  }
  snprintf(path, sizeof path, "/proc/%d/task/%d/stat", gPid, gPid);
  f = fopen(path, "r");
  if (!f) return -1;
  char buf[2048];
  const size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  const char *p = strrchr(buf, ')');
  if (!p) return -1;
  unsigned long utime = 0, stime = 0;
  // After ")": state is field 3; utime and stime are fields 14 and 15.
  if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
  return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

static Atom aProtocols, aPing, aPid;

static int listsPing(Display *d, Window w) {
  Atom *protos = NULL;
  int n = 0, found = 0;
  if (XGetWMProtocols(d, w, &protos, &n)) {
    for (int i = 0; i < n; ++i) found |= protos[i] == aPing;
    XFree(protos);
  }
  return found;
}

static long windowPid(Display *d, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = NULL;
  long pid = -1;
  if (XGetWindowProperty(d, w, aPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && count == 1)
    pid = *(long *)data;
  if (data) XFree(data);
  return pid;
}

// The largest viewable top-level window of the process that takes pings.
static Window findWindow(Display *d, int pid) {
  Window root = DefaultRootWindow(d), parent, *kids = NULL, best = 0;
  unsigned int n = 0;
  long bestArea = 0;
  if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return 0;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
    if (windowPid(d, kids[i]) != pid || !listsPing(d, kids[i])) continue;
    if ((long)a.width * a.height > bestArea) bestArea = (long)a.width * a.height, best = kids[i];
  }
  if (kids) XFree(kids);
  return best;
}

typedef struct {
  char name[128];
  double start, cpuStart, worst;
  long pings, over50, over100;
} Phase;

static void startPhase(Phase *p, const char *name) {
  snprintf(p->name, sizeof p->name, "%.120s", name);
  p->start = nowMs();
  p->cpuStart = threadCpuMs();
  p->worst = 0;
  p->pings = p->over50 = p->over100 = 0;
}

static double gIdleRate = -1; // ms of processor time per ms of wall

static void printPhase(const Phase *p, double *rateOut) {
  const double wall = nowMs() - p->start, cpu = threadCpuMs() - p->cpuStart;
  printf("phase %s wall_ms=%.1f pings=%ld worst_ms=%.1f over50=%ld over100=%ld cpu_ms=%.1f", p->name, wall, p->pings,
         p->worst, p->over50, p->over100, cpu);
  if (gIdleRate >= 0) printf(" net_cpu_ms=%.1f", cpu - gIdleRate * wall);
  printf("\n");
  fflush(stdout);
  if (rateOut) *rateOut = wall > 0 ? cpu / wall : 0;
}

int main(int argc, char **argv) {
  Window target = 0;
  double gap = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--pid")) gPid = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--window")) target = strtoul(argv[i + 1], NULL, 0);
    else if (!strcmp(argv[i], "--gap")) gap = atof(argv[i + 1]);
  }
  if (gPid <= 0) {
    fprintf(stderr, "usage: %s --pid PID [--window XID] [--gap MS]\n", argv[0]);
    return 2;
  }
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no X display\n");
    return 1;
  }
  aProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
  aPing = XInternAtom(d, "_NET_WM_PING", False);
  aPid = XInternAtom(d, "_NET_WM_PID", False);
  const Window root = DefaultRootWindow(d);
  for (double until = nowMs() + 30000; !target && nowMs() < until; usleep(50000)) target = findWindow(d, gPid);
  if (!target) {
    fprintf(stderr, "no window of pid %d takes _NET_WM_PING\n", gPid);
    return 1;
  }
  // Qt answers to the root window with the structure or substructure masks.
  XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
  fprintf(stderr, "window 0x%lx\n", target);

  Phase phase;
  startPhase(&phase, "start");
  long serial = 0;
  double sentAt = -1, nextAt = nowMs();
  char pendingMark[128] = "";
  int pendingEnd = 0, markWanted = 0;
  double settleSpan = 0, settleFrom = 0, settleCpu = 0, settleLimit = 0;
  char line[256];
  size_t lineLen = 0;
  int stdinOpen = 1;

  for (;;) {
    const double now = nowMs();
    if (sentAt < 0 && now >= nextAt) {
      XEvent ev;
      memset(&ev, 0, sizeof ev);
      ev.xclient.type = ClientMessage;
      ev.xclient.window = target;
      ev.xclient.message_type = aProtocols;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = (long)aPing;
      ev.xclient.data.l[1] = ++serial;
      ev.xclient.data.l[2] = (long)target;
      XSendEvent(d, target, False, NoEventMask, &ev);
      XFlush(d);
      sentAt = now;
    }
    // Phase ends wait for the outstanding ping so a stretch stays in its phase.
    if (sentAt < 0 && markWanted) {
      printPhase(&phase, NULL);
      markWanted = 0;
      if (pendingEnd) break;
      startPhase(&phase, pendingMark);
    }
    if (settleSpan > 0 && now - settleFrom >= settleSpan) {
      const double cpu = threadCpuMs();
      const double allowed = (gIdleRate >= 0 ? gIdleRate : 0.02) * (now - settleFrom) * 1.5 + 2;
      if (cpu - settleCpu <= allowed || now > settleLimit) {
        printf("settled%s\n", now > settleLimit ? " (limit)" : "");
        fflush(stdout);
        settleSpan = 0;
      } else {
        settleFrom = now, settleCpu = cpu;
      }
    }
    struct pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
    double wait = sentAt < 0 ? nextAt - now : 20;
    if (wait < 0) wait = 0;
    if (settleSpan > 0 && wait > 20) wait = 20;
    if (!XPending(d)) {
      const int r = poll(fds, stdinOpen ? 2 : 1, (int)(wait + 0.999));
      if (r < 0 && errno != EINTR) break;
    }
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == ClientMessage && ev.xclient.message_type == aProtocols && (Atom)ev.xclient.data.l[0] == aPing &&
          ev.xclient.data.l[1] == serial && sentAt >= 0) {
        const double t = nowMs(), took = t - sentAt;
        phase.pings++;
        if (took > phase.worst) phase.worst = took;
        if (took > 50) phase.over50++;
        if (took > 100) phase.over100++;
        sentAt = -1;
        nextAt = t + gap;
      }
    }
    if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
      char c;
      const ssize_t r = read(0, &c, 1);
      if (r <= 0) {
        stdinOpen = 0;
        markWanted = pendingEnd = 1;
        continue;
      }
      if (c != '\n') {
        if (lineLen + 1 < sizeof line) line[lineLen++] = c;
        continue;
      }
      line[lineLen] = 0;
      lineLen = 0;
      if (!strncmp(line, "mark ", 5)) {
        snprintf(pendingMark, sizeof pendingMark, "%.120s", line + 5);
        markWanted = 1;
      } else if (!strcmp(line, "end")) {
        markWanted = pendingEnd = 1;
      } else if (!strcmp(line, "idle")) {
        const double wall = nowMs() - phase.start;
        gIdleRate = wall > 0 ? (threadCpuMs() - phase.cpuStart) / wall : 0;
        printf("idle_rate %.4f\n", gIdleRate);
        fflush(stdout);
      } else if (!strncmp(line, "settle ", 7)) {
        settleSpan = atof(line + 7);
        settleFrom = nowMs();
        settleCpu = threadCpuMs();
        settleLimit = settleFrom + 120000;
      }
    }
  }
  XCloseDisplay(d);
  return 0;
}
