// The few Windows names that the object database's interface is written against: thread
// identifiers, the process-creation and thread-priority constants of the tools, and handles.
#pragma once

#include <cstdint>

#include "quvutil/QuvTypes.h"

using HANDLE = void*;
using INT_PTR = std::intptr_t;

// The identifier of the calling thread: never 0, distinct among the threads alive in the process.
DWORD GetCurrentThreadId();

// Process-creation flags of the child-process runner. The runner always starts its child in a
// process group of its own; CREATE_NO_WINDOW has no meaning here and is accepted as given.
inline constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
// The exit code of a process that has not ended.
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
