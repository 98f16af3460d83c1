// What a reader on a C library (libpng, libjpeg) keeps so that no error
// unwinds through the library's frames. The library calls sit in one
// function that calls setjmp on Jump and holds no C++ object; the library's
// error hook and our callbacks longjmp back there, and the error is raised
// once the library's structures are released. A C++ step of a callback runs
// through MOXGuardedStep, which keeps its exception in Caught and jumps.

#pragma once

#include <csetjmp>
#include <exception>

namespace MOX {

struct tMOXLibraryJump
{
    std::jmp_buf Jump;
    // Set before a jump: a C++ exception caught in a callback.
    std::exception_ptr Caught;
};

template <typename F>
void MOXGuardedStep(tMOXLibraryJump& jump, F step)
{
    bool failed = false;
    try {
        step();
    } catch (...) {
        jump.Caught = std::current_exception();
        failed = true;
    }
    if (failed) std::longjmp(jump.Jump, 1);
}

} // namespace MOX
