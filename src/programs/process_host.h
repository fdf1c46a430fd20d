// The system's side of a program run: CreateProcessW, the wait, the exit
// code and the installation log, for the runner of programs/program_run.h.
#pragma once

#include <windows.h>
#include <msi.h>

#include "programs/program_run.h"
#include "runtime/handles.h"

namespace kel {

class SystemProgram final : public ProgramHost {
public:
    explicit SystemProgram(MSIHANDLE install) : install_(install) {}

    uint32_t Start(char16_t* line, uint32_t creationFlags, ProgramWindow window, const char16_t* folder) override;
    void Wait() override;
    bool ExitCode(uint32_t* code) override;
    void Log(const char16_t* text) override;

    // The started program's process handle (closed with this object).
    HANDLE Process() const { return process_.Get(); }

private:
    MSIHANDLE install_;
    KernelHandle process_;
};

// The programs and modules the actions start or load are named by full
// paths (IsFullFilePath): false, with the line
// "<property> '<path>' refused: not a full path", for a value that is not one.
bool AcceptsFullPath(MSIHANDLE install, const char16_t* property, const char16_t* path);

// Runs the program to its end and logs the run in the runner's words: 0,
// the error of the start, or the (mapped) exit code.
DWORD RunProgram(MSIHANDLE install, const ProgramLine& line, ExitCodeMapping map = nullptr);

}  // namespace kel
