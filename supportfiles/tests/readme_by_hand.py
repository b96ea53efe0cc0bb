#!/usr/bin/env python3
"""Follows the README's "Using the suite by hand" as it is written: every command
of the section's code blocks, in order, in one shell, in a throw-away home of
the running session (display, bus and keyring), and checks what each step
should have left. Only the build folder and the server's port are put in
place of the README's own.

  readme_by_hand.py <source folder> <build folder>
"""
import base64
import json
import os
import re
import select
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.request

SECTION = "## Using the suite by hand"
README_PORT = "8443"
DOCUMENT = "LIB!3001"
STEP_TIMEOUT = 180
DONE = "__readme_step_done__"


class StepFailure(Exception):
    pass


def section_commands(readme):
    """The command lines of the section's indented code blocks, in order."""
    lines = open(readme, encoding="utf-8").read().split("\n")
    start = lines.index(SECTION)
    commands = []
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if line.startswith("    ") and line.strip():
            commands.append(line[4:])
    return commands


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return str(probe.getsockname()[1])


def wait_for(condition, what, timeout=STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailure("gave up waiting (%d s) for %s" % (timeout, what))
        time.sleep(0.2)


class Shell:
    """One bash that runs the steps one after the other, as a user's terminal would."""

    def __init__(self, cwd, env, transcript):
        self.transcript = transcript
        self.process = subprocess.Popen(["bash", "--norc", "--noprofile"], cwd=cwd, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # Background jobs get job numbers ("kill %1") as in an interactive shell.
        self.run("set -m")

    def run(self, command, timeout=STEP_TIMEOUT):
        # The mark goes on a line of its own, also after output without a final line break.
        self.process.stdin.write(command + "\nstatus=$?; echo; echo " + DONE + " $status\n")
        self.process.stdin.flush()
        output = ""
        deadline = time.monotonic() + timeout
        while DONE not in output:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise StepFailure("no end within %d s" % timeout)
            chunk = os.read(self.process.stdout.fileno(), 65536).decode("utf-8", "replace")
            if not chunk:
                raise StepFailure("the shell ended")
            output += chunk
        text, _, mark = output.rpartition("\n" + DONE + " ")
        status = int(mark.split()[0])
        self.transcript.write("$ %s\n%s\n(exit %d)\n" % (command, text, status))
        return status, text

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class ByHand:
    def __init__(self, top, build):
        self.top = top
        self.build = build
        self.folder = tempfile.mkdtemp(prefix="corvane-readme-")
        self.home = os.path.join(self.folder, "home")
        runtime = os.path.join(self.folder, "run")
        for path in (self.home, runtime):
            os.mkdir(path, 0o700)
        self.port = free_port()
        self.env = dict(os.environ)
        for name in ("UnitTest", "CORVANE_SYSTEM_ROOT", "CORVANE_APP_DIR", "SSL_CERT_FILE", "XDG_CURRENT_DESKTOP"):
            self.env.pop(name, None)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            # Nothing may reach a real browser.
            "BROWSER": "false",
        })
        self.editor_folder = os.path.join(self.folder, "editor")
        os.mkdir(self.editor_folder)
        self.transcript = open(os.path.join(self.folder, "transcript.txt"), "w")
        self.versions_seen = 1

    # -- what the README leaves to the user's desktop --

    def register_editor(self):
        """The desktop's application for text: an editor that adds a line, saves and quits."""
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications)
        editor = os.path.join(self.build, "watcher", "tests", "corvane-test-editor")
        with open(os.path.join(applications, "readme-editor.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Editor\nMimeType=text/plain;\n"
                        "Exec=env CORVANE_TEST_EDITOR_CONTROL=%s %s edit %%f\n" % (self.editor_folder, editor))
        subprocess.check_call(["update-desktop-database", "-q", applications], env=self.env)
        subprocess.check_call(["xdg-mime", "default", "readme-editor.desktop", "text/plain"], env=self.env)

    # -- the server, seen from the outside --

    def document(self):
        context = ssl.create_default_context(cafile=os.path.join(self.home, "corvane-ca", "ca.pem"))
        url = "https://127.0.0.1:%s/_test/documents/%s" % (self.port, DOCUMENT)
        with urllib.request.urlopen(url, context=context, timeout=15) as reply:
            return json.load(reply).get("data")

    def checked_in_again(self):
        """A new version on the server, with the editor's added line, and nothing checked out."""
        def done():
            state = self.document()
            versions = state.get("versions", [])
            if len(versions) <= self.versions_seen or state.get("checked_out_by") or state.get("locked_by"):
                return None
            return versions
        versions = wait_for(done, "the check-in of a new version of " + DOCUMENT)
        content = base64.b64decode(versions[-1].get("content_base64", ""))
        if content == base64.b64decode(versions[-2].get("content_base64", "")):
            raise StepFailure("the new version holds the old content")
        self.versions_seen = len(versions)

    # -- the steps --

    def localized(self, command):
        """The README's command with this run's build folder and port."""
        command = re.sub(r"(?<![\w./-])build(?=/|\s|$)", lambda _: self.build, command)
        return command.replace(README_PORT, self.port)

    def suite_processes(self):
        programs = os.path.join(self.home, "corvane-root", "opt", "corvane", "bin") + "/"
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                running = os.readlink("/proc/%s/exe" % pid).startswith(programs)
                zombie = open("/proc/%s/stat" % pid).read().rpartition(")")[2].split()[0] == "Z"
            except OSError:
                continue
            if running and not zombie:
                found.append(pid)
        return found

    def check(self, command, output):
        """What the step must have done, beyond ending with status 0."""
        entry = os.path.join(self.env["XDG_DATA_HOME"], "applications", "corvane-integration.desktop")
        if command.startswith("scripts/install --uninstall"):
            if os.path.exists(entry) or self.suite_processes():
                raise StepFailure("the desktop entry or a program of the suite is still there")
        elif command.startswith("scripts/install"):
            if "Installed the suite from" not in output or not os.path.exists(entry):
                raise StepFailure("the install did not say where the suite went or left no desktop entry")
        elif command.startswith("sed -i"):
            configuration = os.path.join(self.home, "corvane-root", "Library", "Application Support", "Corvane",
                                         "Configuration", "com.corvane.configuration.plist")
            if "127.0.0.1:" + self.port not in open(configuration).read():
                raise StepFailure("the configuration does not name the server")
        elif command.startswith("curl"):
            if '"data"' not in output:
                raise StepFailure("the test server gave no discovery reply")
        elif command.startswith("xdg-open"):
            self.checked_in_again()
        elif command.startswith("ls ~/Library/Logs"):
            for log in ("Corvane Application Integration-0.log", "Corvane Watcher-0.log"):
                if log not in output:
                    raise StepFailure("no log " + log)
            watcher_log = os.path.join(self.home, "Library", "Logs", "Corvane", "Corvane Watcher-0.log")
            if "$$$Push document result : (true" not in open(watcher_log, errors="replace").read():
                raise StepFailure("the watcher's log has no line of the check-in that the README names")

    def follow(self, commands):
        shell = Shell(self.top, self.env, self.transcript)
        try:
            for command in commands:
                status, output = shell.run(self.localized(command))
                if status != 0:
                    raise StepFailure("exit %d" % status)
                self.check(command, output)
                print("followed: " + command, flush=True)
        except StepFailure as failure:
            raise StepFailure("%s: %s" % (command, failure))
        finally:
            shell.run("kill %1 2>/dev/null; true")
            shell.close()

    def report(self):
        self.transcript.close()
        print(open(self.transcript.name).read()[-8000:])
        logs = os.path.join(self.home, "Library", "Logs", "Corvane")
        for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
            lines = open(os.path.join(logs, name), errors="replace").read().splitlines()
            print("---- %s (last lines)\n%s" % (name, "\n".join(lines[-40:])))


def main():
    top, build = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    run = ByHand(top, build)
    try:
        run.register_editor()
        run.follow(section_commands(os.path.join(top, "README.md")))
    except (StepFailure, subprocess.CalledProcessError, OSError) as failure:
        print("FAILED at " + str(failure))
        run.report()
        print("The run's files are kept in " + run.folder)
        return 1
    shutil.rmtree(run.folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
