#pragma once

#include <QString>

// A program of the suite that runs on in the user's session as a per-user
// launch agent.
struct LaunchAgent {
    // Its systemd --user unit, "<label>.service", as the install writes it.
    QString unitName;
    // The program's bundle identifier: its installed executable and its
    // entries in the running-programs registry.
    QString bundleIdentifier;
};

// What one step did; `failure` says why it went wrong, for the log.
struct LaunchAgentOutcome {
    bool succeeded = false;
    QString failure;
};

// Whether a launch agent runs; `description` is what showed it (the unit's
// state, or the registry's entry).
struct LaunchAgentState {
    bool running = false;
    QString description;
};

// Loads, stops and asks about launch agents. Where systemd runs for the user
// each step is a `systemctl --user` command on the agent's unit; elsewhere the
// agent is a plain background process of its executable, found again through
// the running-programs registry. Commands run with argument lists, never
// through a shell. Each object asks once which of the two it uses.
class LaunchAgents {
public:
    // Uses systemd when `systemctl --user` answers.
    LaunchAgents();

    bool usesSystemd() const { return m_systemd; }
    // Whether there is something to load: the unit file in the user's systemd
    // folder, or (without systemd) the installed executable.
    bool isInstalled(const LaunchAgent& agent) const;

    // Starts the agent now and with every later session.
    LaunchAgentOutcome load(const LaunchAgent& agent) const;
    LaunchAgentOutcome stop(const LaunchAgent& agent) const;
    // The agent no longer starts with the session; a plain background process
    // has nothing to undo.
    LaunchAgentOutcome unload(const LaunchAgent& agent) const;
    // Asks every process of this user that runs the agent's executable to end,
    // however it was started; fails when there is none.
    static LaunchAgentOutcome endProcesses(const LaunchAgent& agent);
    LaunchAgentState state(const LaunchAgent& agent) const;

    // The user's folder of systemd --user units.
    static QString userUnitFolder();

private:
    static bool systemdAnswers();

    bool m_systemd = false;
};
