# SPDX-License-Identifier: MIT
"""A real systemd for the tests that run korvel.service as shipped: booted
as the first process of a PID and mount namespace of its own (a machine
with no systemd running, as a CI container is, has none to ask), asked
through nsenter, and killed with its namespace at the end. Only root can
boot it; where it cannot boot, the tests say so."""

import os
import shutil
import subprocess
import time

SYSTEMD = "/lib/systemd/systemd"

# What a booted systemd does to the machine itself, which the namespace
# shares but for its own /tmp and /run: none of it is started.
MASKED = ["systemd-tmpfiles-setup.service", "systemd-tmpfiles-setup-dev.service",
          "systemd-tmpfiles-clean.timer", "systemd-tmpfiles-clean.service",
          "systemd-sysctl.service", "systemd-udevd.service", "systemd-udev-trigger.service",
          "systemd-modules-load.service", "systemd-random-seed.service",
          "systemd-timesyncd.service", "systemd-update-utmp.service", "systemd-binfmt.service",
          "systemd-journal-flush.service", "systemd-remount-fs.service", "apt-daily.timer",
          "apt-daily-upgrade.timer", "man-db.timer", "e2scrub_all.timer", "fstrim.timer",
          "logrotate.timer", "dpkg-db-backup.timer", "cron.service", "dovecot.service",
          "dovecot.socket", "korvel.timer", "getty.target", "console-getty.service",
          "systemd-logind.service", "systemd-firstboot.service", "swap.target", "tmp.mount"]

# Inside the new namespaces, before systemd is started: a /tmp and a /run
# of its own, the units above masked there.
BOOT = ("mount -t tmpfs -o mode=1777 tmpfs /tmp && mount -t tmpfs -o mode=755 tmpfs /run && "
        "mkdir -p /run/systemd/system && for unit in %s; do "
        "ln -s /dev/null /run/systemd/system/$unit; done && exec %s --system --unit=%s")


class SystemdNamespace:
    def __init__(self, target="basic.target"):
        if os.geteuid() != 0 or not os.path.exists(SYSTEMD) or not shutil.which("unshare"):
            raise OSError("a systemd of its own takes root, systemd and unshare")
        # Its own session, so that nothing of this process's waits on it.
        self.process = subprocess.Popen(
            ["unshare", "--fork", "--pid", "--mount", "--mount-proc", "--propagation", "private",
             "sh", "-c", BOOT % (" ".join(MASKED), SYSTEMD, target)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        deadline = time.time() + 60
        state = ""
        while time.time() < deadline:
            self.pid = self._init_pid()
            if self.pid:
                state = self.run(["systemctl", "is-system-running"], check=False).stdout.strip()
                if state in ("running", "degraded"):
                    return
            time.sleep(0.2)
        self.stop()
        raise OSError("systemd did not come up (%s)" % state)

    def _init_pid(self):
        """The namespace's systemd, the child of unshare."""
        try:
            children = open("/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)).read()
        except OSError:
            return None
        return int(children.split()[0]) if children.split() else None

    def run(self, command, check=True, timeout=300, input=None):
        """`command` inside the namespace, as root."""
        result = subprocess.run(["nsenter", "-t", str(self.pid), "-m", "-p"] + command,
                                input=input, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError("%s: %s%s" % (" ".join(command), result.stdout, result.stderr))
        return result

    def stop(self):
        """Its systemd killed, and with it every process of the namespace."""
        pid = getattr(self, "pid", None) or self._init_pid()
        if pid:
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
