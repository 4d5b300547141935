#pragma once

#include <wx/string.h>

namespace Ostrel::FileManager
{
// Commands as the file manager names them in its reports (OnCommandText, OnProgress,
// OnCommandCompleted) and in IsCommandSupported.
enum ECommand : int
{
    CommandBegin = 0,    // open a partition on the instrument
    CommandEnd = 1,      // close it
    CommandDownload = 2, // PC to instrument
    CommandUpload = 3,   // instrument to PC
    CommandDelete = 4,
    CommandSwap = 5, // swap two locations
    CommandMove = 6,
    CommandRename = 7,
    CommandClean = 8, // erase deleted space
    CommandFormat = 9,
    CommandUnused = 10,
    CommandJobList = 11, // the job list as a whole; progress only
    CommandGetDependency = 12,
    CommandSetDependency = 13,
    CommandSelect = 14,      // select a location on the instrument (set focus)
    CommandGetSelected = 15, // read the selected location (get focus)
    CommandSetCategory = 16,
    CommandCopy = 17,
    CommandConvert = 18, // convert program files
};

// The command's name in texts ("Download"); "Unknown command" for 10, 11 and any other value.
wxString GetCommandName(int command);
// Why a job ended that the instrument's leaving cut off ("the instrument was disconnected."), and
// the whole result text ("Download failed: the instrument was disconnected.").
wxString GetDisconnectedReason();
wxString GetDisconnectedText(int command);

// Partition states of OnState and OnStateAll.
enum EPartitionState : int
{
    StateReady = 0,        // a job list ended, commands are accepted
    StateBusy = 1,         // a job list runs
    StateBusyDownload = 2, // a job list with downloads runs
    StateConnected = 3,    // the partition list is being read
    StateDisconnected = 4,
    StateStopped = 5,       // a job failed or was cancelled
    StateUnrecoverable = 6, // the user must reconnect
};

// Texts the file manager sends with the fixed states.
inline constexpr const char* StateTextReady = "Ready";
inline constexpr const char* StateTextBusy = "Busy";
inline constexpr const char* StateTextConnected = "Synth connected.";
inline constexpr const char* StateTextDisconnected = "Synth disconnected.";
inline constexpr const char* StateTextCancelled = "Cancelled";
// Formatted with the failure's detail.
inline constexpr const char* StateTextUnrecoverableError =
    "Unable to handle error%s.\n\nPlease re-connect the USB-cable and try again.";
// Formatted with the partition name.
inline constexpr const char* StateTextUnrecoverableSync =
    "Unable to synchronize %s partition. Please re-connect USB cable.";
} // namespace Ostrel::FileManager
