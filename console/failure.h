// Run-time failures and the end of the program.
#pragma once

#include <string>

namespace lpda {

/// Failure codes as the fatal failure message shows them.
namespace failure_code {
inline constexpr int illegalCall = 5;  // argument out of range, no command interpreter, ...
inline constexpr int overflow = 6;
inline constexpr int divisionByZero = 11;
inline constexpr int fileNotFound = 53;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEnd = 62;
inline constexpr int badFileName = 64;
inline constexpr int permissionDenied = 70;
inline constexpr int pathFileAccessError = 75;
inline constexpr int pathNotFound = 76;
}  // namespace failure_code

/// A run-time failure, thrown where it happens and caught by the failure trap.
/// `place` identifies the step that failed; 0 until the step that runs it stamps its own.
/// `cause` says in words (UTF-8) what failed, for standard error; the screen shows the code.
struct Failure {
    int code = 0;
    int place = 0;
    std::string cause = {};
};

/// An arithmetic fault of a calculation, raised by the next printNumber.
enum class ArithmeticFault : int {
    none = 0,
    invalid = 5,
    overflow = 6,
    divisionByZero = 11,
};

/// Thrown to end the program: unwinds every step so files are closed and the window restored.
struct ProgramEnd {
    int exitStatus = 0;
    /// After a fatal failure the picture (with its message) stays until a key or window close.
    bool holdPicture = false;
};

}  // namespace lpda
