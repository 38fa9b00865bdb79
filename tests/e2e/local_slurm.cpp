/*
 * Brings up a one-node Slurm cluster for a test and takes it down again. Construction first checks
 * that the machine can run one, then writes a key and a slurm.conf into the temporary directory,
 * forks munged, slurmctld and slurmd in that order, and polls sinfo until the node is idle.
 * problem_text carries the outcome: while it is empty the cluster counts as up. Client commands
 * reach this cluster through SLURM_CONF, and the destructor clears the queue before it stops the
 * daemons in reverse order.
 */
#include "local_slurm.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <boost/filesystem.hpp>

namespace e2e {

namespace fs = boost::filesystem;

namespace {

// start() runs the daemons by these same absolute paths, while the client programs are looked up
// by name.
const std::vector<std::string> daemon_programs{"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd"};
const std::vector<std::string> client_programs{"sbatch", "squeue", "scancel", "scontrol", "sinfo"};

// A port nobody listens on now; the daemons take it a moment later.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0, so bind lets the kernel choose a free port and getsockname reads the
    // choice back. If a step fails, 0 is returned.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

std::string shortHostName()
{
    // The last byte is left out of the call below, so the name ends in a zero even if it was cut
    // short.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    std::string host = name;
    // "node1.lan" gives "node1"; without a dot, find returns npos and the whole name is kept.
    return host.substr(0, host.find('.'));
}

int cpuCount()
{
    // Counts the CPUs this process may run on, which can be fewer than the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

bool ended(pid_t process, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // waitpid gives 0 while the child runs, its pid once it is reaped and -1 on an error such as a
    // child already reaped; the last two both count as ended.
    while (::waitpid(process, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

std::string LocalSlurm::missing()
{
    if (::geteuid() != 0)
        return "a cluster of one node runs its daemons as root";
    for (const auto& program : daemon_programs)
        if (::access(program.c_str(), X_OK) != 0)
            return program + " is not installed (scripts/setup-dependencies --slurm)";
    for (const auto& program : client_programs)
        if (findProgram(program).empty())
            return program + " is not on PATH (scripts/setup-dependencies --slurm)";
    return "";
}

LocalSlurm::LocalSlurm()
{
    // With something missing no daemon starts, so the destructor finds nothing to stop.
    problem_text = missing();
    if (problem_text.empty())
        start();
}

LocalSlurm::~LocalSlurm()
{
    // A test that failed part-way may leave tasks going; they end with the cluster.
    if (up()) {
        command({"scancel", "--user=root"});
        // KillWait=5 in slurm.conf gives a cancelled task 5 seconds before it is killed, which
        // fits within these 15.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline &&
               command({"squeue", "--noheader"}).out.find_first_not_of(" \n") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // slurmd first, so that no job outlives its controller's view of it.
    for (auto it = daemons.rbegin(); it != daemons.rend(); ++it) {
        ::kill(*it, SIGTERM);
        // This also runs for a cluster that never came up, whose daemons may still be going. The
        // second wait reaps a killed daemon.
        if (!ended(*it, 15)) {
            ::kill(*it, SIGKILL);
            ended(*it, 5);
        }
    }
}

std::map<std::string, std::string> LocalSlurm::environment() const
{
    return {{"SLURM_CONF", dir.file("slurm.conf")}};
}

RunResult LocalSlurm::command(const std::vector<std::string>& words) const
{
    RunOptions options;
    // words must hold at least the program's name; the rest become its arguments.
    options.program = findProgram(words.front());
    options.environment = environment();
    options.timeout_seconds = 60;
    return runOrvane(std::vector<std::string>(words.begin() + 1, words.end()), options);
}

bool LocalSlurm::awaitJob(const std::string& job, int seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto queued = command({"squeue", "--noheader", "--jobs=" + job, "--format=%i"});
        // A failed squeue counts as still queued, so an error is not taken for the end of the job.
        // The deadline is checked after the query, so even 0 seconds asks once.
        if (queued.status == 0 && queued.out.find_first_not_of(" \n") == std::string::npos)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

pid_t LocalSlurm::startDaemon(const std::vector<std::string>& command, const std::string& log_name)
{
    // execv wants writable char pointers, so argv points into this copy, which must stay unchanged
    // until then.
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    const std::string log = dir.file(log_name);
    const std::string conf = dir.file("slurm.conf");
    const pid_t child = ::fork();
    // In a process group of its own the daemon does not get a Ctrl-C typed at the terminal. If
    // execv fails, _exit ends the child without running the parent's exit handlers.
    if (child == 0) {
        ::setpgid(0, 0);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setenv("SLURM_CONF", conf.c_str(), 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // A failed fork gives -1, which must not be stored: kill(-1, ...) would signal nearly every
    // process.
    if (child > 0)
        daemons.push_back(child);
    return child;
}

void LocalSlurm::start()
{
    for (const char* folder : {"state", "spool", "log"})
        fs::create_directories(dir.file(folder));
    // munged takes no key that others may read, and a fresh one is a key of this cluster alone.
    std::string key(1024, '\0');
    std::ifstream("/dev/urandom", std::ios::binary).read(&key[0], static_cast<std::streamsize>(key.size()));
    const std::string key_file = dir.write("munge.key", key);
    ::chmod(key_file.c_str(), 0600);
    const std::string socket = dir.file("munge.socket");
    // --foreground, like -D below, keeps the daemon in the forked process, so the stored pid is
    // the one to signal. The socket path must match AuthInfo in slurm.conf.
    startDaemon({"/usr/sbin/munged", "--foreground", "--force", "--key-file=" + key_file,
                 "--socket=" + socket, "--pid-file=" + dir.file("munged.pid"),
                 "--log-file=" + dir.file("log/munged.log"), "--seed-file=" + dir.file("munge.seed")},
                "munged.out");
    // Fast turns: each event schedules at once, a cancelled task has a few
    // seconds to stop in order, and ended jobs stay on record for scontrol.
    const std::string host = shortHostName();
    // On a 2-CPU machine the node is declared with 4 CPUs; config_overrides makes Slurm accept
    // that instead of draining the node.
    dir.write("slurm.conf",
              "ClusterName=orvanetest\n"
              "SlurmctldHost=" + host + "(127.0.0.1)\n"
              "SlurmUser=root\nSlurmdUser=root\n"
              "SlurmctldPort=" + std::to_string(freePort()) + "\n"
              "SlurmdPort=" + std::to_string(freePort()) + "\n"
              "AuthType=auth/munge\nCredType=cred/munge\n"
              "AuthInfo=socket=" + socket + "\n"
              "StateSaveLocation=" + dir.file("state") + "\n"
              "SlurmdSpoolDir=" + dir.file("spool") + "\n"
              "SlurmctldPidFile=" + dir.file("slurmctld.pid") + "\n"
              "SlurmdPidFile=" + dir.file("slurmd.pid") + "\n"
              "SlurmctldLogFile=" + dir.file("log/slurmctld.log") + "\n"
              "SlurmdLogFile=" + dir.file("log/slurmd.log") + "\n"
              "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
              "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
              "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
              "SchedulerType=sched/builtin\nMpiDefault=none\nReturnToService=2\n"
              "KillWait=5\nMinJobAge=600\nSlurmdParameters=config_overrides\n"
              "NodeName=" + host + " NodeAddr=127.0.0.1 CPUs=" + std::to_string(std::max(4, cpuCount())) +
                  " RealMemory=1000 State=UNKNOWN\n"
              "PartitionName=" + partition() + " Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n");
    // One 30-second limit covers both waits. slurmctld and slurmd authenticate through munged, so
    // its socket should exist before they start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    startDaemon({"/usr/sbin/slurmctld", "-D", "-c"}, "slurmctld.out");
    startDaemon({"/usr/sbin/slurmd", "-D"}, "slurmd.out");
    for (;;) {
        const auto state = command({"sinfo", "--noheader", "--format=%t"});
        // Only the exact state ends the wait: "idle*", a node that does not respond, keeps
        // polling.
        if (state.status == 0 && state.out == "idle\n")
            return;
        if (std::chrono::steady_clock::now() > deadline) {
            // Setting the text is what makes up() false.
            problem_text = "the node did not come up idle (sinfo: " + state.out + ")\n" + logs();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

std::string LocalSlurm::logs() const
{
    std::string text;
    for (const char* log : {"munged.out", "log/munged.log", "slurmctld.out", "log/slurmctld.log",
                            "slurmd.out", "log/slurmd.log"})
        text += std::string("-- ") + log + "\n" + readFile(dir.file(log));
    return text;
}

} // namespace e2e
