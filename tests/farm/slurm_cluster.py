"""A one-machine Slurm cluster of the test's own, in a temporary folder.

MUNGE runs with a key and a socket of its own, slurmctld and slurmd listen on
127.0.0.1 on ports that were free a moment before, and every config, state,
spool and log file lives in the folder; the client commands find the cluster
through SLURM_CONF in `env`. Nothing of a scheduler already on the machine is
read or touched. The daemons run in the foreground as children of this
process and are stopped by their process ids, also when the start fails.
"""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

DAEMONS = ("munged", "slurmctld", "slurmd")


def missing_programs():
    """The programs the cluster needs that are not installed."""
    wanted = DAEMONS + ("sbatch", "squeue", "scontrol", "sinfo")
    return [p for p in wanted if not shutil.which(p) and not os.path.exists("/usr/sbin/" + p)]


def _program(name):
    return shutil.which(name) or "/usr/sbin/" + name


def _free_ports(count):
    """Ports free now: bound all at once, so that they differ, then let go."""
    sockets = []
    try:
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind(("127.0.0.1", 0))
            sockets.append(s)
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def _become_subreaper():
    """Makes this process the one that orphans below it are handed to:
    slurmd's step daemons detach from it, and would otherwise be left to
    the machine's init (as zombies where it reaps nothing)."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    except (OSError, AttributeError):
        pass


def _children_of(pid):
    """The ids of the processes whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command's name, in parentheses, may hold spaces.
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


class SlurmCluster:
    NODE = "ondlenode"

    def __init__(self, cpus=4):
        self.cpus = cpus
        self.dir = tempfile.mkdtemp(prefix="ondle-slurm-")
        os.chmod(self.dir, 0o700)
        self.env = dict(os.environ)
        self._children = []  # (name, Popen), in the order they started

    # -- the files ---------------------------------------------------------
    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def _write_munge_key(self):
        key = self.path("munge", "munge.key")
        os.makedirs(os.path.dirname(key), mode=0o700)
        with open(key, "wb") as f:
            f.write(os.urandom(1024))
        os.chmod(key, 0o400)
        return key

    def _write_config(self, ctld_port, slurmd_port):
        for d in ("state", "spool", "tmp"):
            os.makedirs(self.path(d), mode=0o755)
        with open(self.path("plugstack.conf"), "w"):
            pass
        lines = [
            "ClusterName=ondletest",
            # slurmctld runs only on the host its name says: this one's.
            f"SlurmctldHost={socket.gethostname().split('.')[0]}(127.0.0.1)",
            "MailProg=/bin/true",
            f"SlurmctldPort={ctld_port}",
            f"SlurmdPort={slurmd_port}",
            "SlurmUser=root",
            "SlurmdUser=root",
            "AuthType=auth/munge",
            "CredType=cred/munge",
            f"AuthInfo=socket={self.path('munge', 'munge.socket')}",
            f"StateSaveLocation={self.path('state')}",
            f"SlurmdSpoolDir={self.path('spool')}",
            f"SlurmctldPidFile={self.path('slurmctld.pid')}",
            f"SlurmdPidFile={self.path('slurmd.pid')}",
            f"SlurmctldLogFile={self.path('log', 'slurmctld.log')}",
            f"SlurmdLogFile={self.path('log', 'slurmd.log')}",
            f"TmpFS={self.path('tmp')}",
            f"PlugStackConfig={self.path('plugstack.conf')}",
            "ProctrackType=proctrack/linuxproc",
            "TaskPlugin=task/none",
            "JobAcctGatherType=jobacct_gather/none",
            "AccountingStorageType=accounting_storage/none",
            "JobCompType=jobcomp/none",
            "SelectType=select/cons_tres",
            "SelectTypeParameters=CR_CPU",
            "SchedulerType=sched/builtin",
            "SlurmdParameters=config_overrides",
            "MpiDefault=none",
            "ReturnToService=2",
            "MinJobAge=600",
            "SlurmctldTimeout=30",
            "SlurmdTimeout=30",
            f"NodeName={self.NODE} NodeAddr=127.0.0.1 NodeHostname=localhost "
            f"CPUs={self.cpus} RealMemory=2000 State=UNKNOWN",
            f"PartitionName=render Nodes={self.NODE} Default=YES MaxTime=INFINITE State=UP",
        ]
        conf = self.path("slurm.conf")
        with open(conf, "w") as f:
            f.write("\n".join(lines) + "\n")
        return conf

    # -- the daemons -------------------------------------------------------
    def _start(self, name, args):
        log = open(self.path("log", name + ".out"), "wb")
        child = subprocess.Popen([_program(name)] + args, stdin=subprocess.DEVNULL,
                                 stdout=log, stderr=subprocess.STDOUT, env=self.env)
        log.close()
        self._children.append((name, child))
        return child

    def _wait_for(self, what, ready, seconds=20.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for name, child in self._children:
                if child.poll() is not None:
                    raise RuntimeError(f"{name} exited with {child.returncode} while waiting "
                                       f"for {what}:\n{self.logs()}")
            if ready():
                return
            time.sleep(0.1)
        raise RuntimeError(f"timed out waiting for {what}:\n{self.logs()}")

    def start(self):
        _become_subreaper()
        try:
            self._start_all()
        except BaseException:
            self.stop()
            raise
        return self

    def _start_all(self):
        os.makedirs(self.path("log"), mode=0o755)
        key = self._write_munge_key()
        sock = self.path("munge", "munge.socket")
        self._start("munged", ["--foreground", "--force", f"--socket={sock}",
                               f"--key-file={key}", f"--pid-file={self.path('munge', 'pid')}",
                               f"--log-file={self.path('log', 'munged.log')}",
                               f"--seed-file={self.path('munge', 'seed')}"])
        self._wait_for("munged's socket", lambda: os.path.exists(sock))
        ctld_port, slurmd_port = _free_ports(2)
        conf = self._write_config(ctld_port, slurmd_port)
        self.env["SLURM_CONF"] = conf
        self._start("slurmctld", ["-D", "-i", "-f", conf])
        self._start("slurmd", ["-D", "-f", conf, "-N", self.NODE])
        self._wait_for("the node to be idle", self._node_idle, seconds=40.0)

    def _node_idle(self):
        r = subprocess.run(["sinfo", "-h", "-N", "-o", "%t"], env=self.env,
                           capture_output=True, text=True)
        return r.returncode == 0 and r.stdout.strip() == "idle"

    def run(self, args, **kwargs):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, **kwargs)

    def logs(self):
        out = []
        for name in os.listdir(self.path("log")) if os.path.isdir(self.path("log")) else []:
            with open(self.path("log", name), errors="replace") as f:
                out.append(f"--- {name}\n{f.read()[-4000:]}")
        return "\n".join(out)

    def stop(self):
        """Ends the daemons this cluster started, the last first, by their ids."""
        for name, child in reversed(self._children):
            if child.poll() is None:
                os.kill(child.pid, signal.SIGTERM)
                try:
                    child.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.kill(child.pid, signal.SIGKILL)
                    child.wait()
        self._children.clear()
        self._end_orphans()

    def _end_orphans(self):
        """Ends and reaps what the daemons left below this process (step
        daemons of finished jobs, handed to it as the subreaper); the test's
        other children are not: they are waited for where they are run."""
        deadline = time.monotonic() + 5.0
        while True:
            orphans = [p for p in _children_of(os.getpid()) if self._is_slurm_step(p)]
            for pid in orphans:
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass
            orphans = [p for p in _children_of(os.getpid()) if self._is_slurm_step(p)]
            if not orphans:
                return
            if time.monotonic() > deadline:
                for pid in orphans:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                return
            time.sleep(0.1)

    @staticmethod
    def _is_slurm_step(pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                return f.read().strip() == "slurmstepd"
        except OSError:
            return False

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        self.remove()
        return False
