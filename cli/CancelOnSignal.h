#pragma once

namespace orvane {

// Turns the signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C,
// Ctrl-Break and closing the console) into a cancel request, as the Cancel button makes one:
// the running command stops at its next block or poll and ends with its closing lines. The
// first such signal puts every one of them back to its default action, so a second ends the
// program at once. A signal ignored when the program started (nohup) stays ignored.
void CancelOnSignals();

// The signal that asked to cancel; 0 when none did.
int CancelSignal();

// The status a shell reports for a program its signal ended: 128 + the signal.
int SignalExitStatus(int signal);

// A closed pipe on stdout becomes a write error to report, never a signal that kills the
// program between two blocks of a write.
void IgnoreBrokenPipes();

}  // namespace orvane
