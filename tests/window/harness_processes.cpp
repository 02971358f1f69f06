// The real-window tests' child processes: each started in a process group of
// its own, waited for and stopped, and the shared-memory segments of the
// system listed by creator; the clock, the polling and the file reading the
// tests watch them with, and the repetition setting.
#include "window_harness.h"
#include "../support/settings.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static NumberSetting process_runs_setting("TARVELLO_PROCESS_RUNS", 1, 10000);

int process_runs(int by_default)
{
    return (int)setting_value(process_runs_setting, by_default);
}

bool poll_until(const std::function<bool()> &cond, double seconds)
{
    double deadline = now_seconds() + seconds;
    for (;;) {
        if (cond())
            return true;
        if (now_seconds() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Child::wait(double seconds)
{
    if (pid <= 0 || reaped)
        return true;
    double deadline = now_seconds() + seconds;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            reaped = true;
            return true;
        }
        if (now_seconds() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ExitResult Child::result() const
{
    ExitResult r;
    if (!reaped)
        return r;
    if (WIFEXITED(status)) {
        r.exited = true;
        r.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.exited = true;
        r.signalled = true;
        r.code = WTERMSIG(status);
    }
    return r;
}

void Child::stop(double grace)
{
    if (pid <= 0 || reaped)
        return;
    // The game ends by SIGTERM after its running tick; SIGKILL if that hangs.
    kill(-pid, SIGTERM);
    if (!wait(grace)) {
        kill(-pid, SIGKILL);
        wait(10);
    }
}

static void apply_env(const std::vector<std::string> &env)
{
    for (const std::string &e : env) {
        size_t eq = e.find('=');
        if (eq == std::string::npos)
            unsetenv(e.c_str());
        else
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
}

static void redirect(int fd, const std::string &file)
{
    if (file.empty())
        return;
    int f = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (f >= 0) {
        dup2(f, fd);
        close(f);
    }
}

static std::vector<pid_t> started_pids;

const std::vector<pid_t> &spawned_pids()
{
    return started_pids;
}

std::map<int, pid_t> shm_segments()
{
    // Columns: key shmid perms size cpid lpid nattch ...; a header line first.
    std::map<int, pid_t> found;
    std::istringstream in(read_file("/proc/sysvipc/shm"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        long long key, id, perms, size, cpid;
        if (row >> key >> id >> perms >> size >> cpid)
            found[(int)id] = (pid_t)cpid;
    }
    return found;
}

// The test process is single-threaded, so the usual calls are safe between
// fork and exec.
Child spawn(const std::vector<std::string> &argv, const std::string &dir,
            const std::vector<std::string> &env, const std::string &out_file,
            const std::string &err_file)
{
    Child c;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // Should the test process die without its teardown, take the server
        // and the game with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
        apply_env(env);
        // Every signal at its default action and none blocked, as from an
        // interactive shell, whatever this process inherited: this process
        // ignores SIGPIPE.
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            dup2(devnull, 0);
            close(devnull);
        }
        redirect(1, out_file);
        redirect(2, err_file);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid);  // either side may win the race; both set the same
        started_pids.push_back(pid);
    }
    c.pid = pid;
    return c;
}
