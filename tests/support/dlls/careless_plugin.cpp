// A plug-in that fails as a careless library does, built from the public header alone.
//
// Neither failing entry returns, and the caller removes the arguments of a C entry, so each serves as an entry of any
// kind: decompress, compress, transcode, prepare, or an import or export filter.

#include <stdexcept>
#include <type_traits>

#include "halvane_plugin.h"

namespace {

int* volatile nowhere = nullptr;

/// A code of the library's own: an error, with the bit that marks a customer's code.
constexpr DWORD OwnException = 0xE0DEC0DE;

void WriteThroughNull() {
    *nowhere = 1;
}

void RaiseOwn() {
    RaiseException(OwnException, 0, 0, nullptr);
}

}  // namespace

// Calls the function from a frame whose handler cleans up, as another compiler's `__finally` or destructor does, when
// the frame is unwound. (This compiler's own cleanups are left out when what unwinds is not its C++ exception.)
extern "C" void CallFromFrameThatCleansUp(void (*function)());

extern "C" EXCEPTION_DISPOSITION CleanUpWhenUnwound(EXCEPTION_RECORD* exception, void*, CONTEXT*, void*) {
    if ((exception->ExceptionFlags & EXCEPTION_UNWIND) != 0) {
        SetEnvironmentVariableW(L"CARELESS_PLUGIN_UNWOUND", L"1");
    }
    return ExceptionContinueSearch;
}

#ifdef _WIN64

// The handler is named in the frame's unwind data. The `nop` keeps the return address out of the epilogue, where the
// unwinder would call no handler.
asm(R"(
    .text
    .seh_proc CallFromFrameThatCleansUp
CallFromFrameThatCleansUp:
    sub $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler CleanUpWhenUnwound, @unwind
    call *%rcx
    nop
    add $40, %rsp
    ret
    .seh_endproc
)");

#else

// The handler's record heads the thread's chain (FS:[0]) while the function runs.
asm(R"(
    .text
_CallFromFrameThatCleansUp:
    push %ebp
    mov %esp, %ebp
    push $_CleanUpWhenUnwound
    pushl %fs:0
    movl %esp, %fs:0
    call *8(%ebp)
    popl %fs:0
    mov %ebp, %esp
    pop %ebp
    ret
)");

#endif

extern "C" __declspec(dllexport) void WriteNowhere() {
    CallFromFrameThatCleansUp(&WriteThroughNull);
}

extern "C" __declspec(dllexport) void RaiseOwnException() {
    CallFromFrameThatCleansUp(&RaiseOwn);
}

#ifndef _WIN64

/// Data of the library, which no code returns to.
extern "C" __declspec(dllexport) const DWORD NotCode = 0;

/// Faults with EBP at two words of the stack that look like a frame and are none, as optimised code may leave it:
/// their "return address" is NotCode.
extern "C" __declspec(dllexport) void WriteNowhereUnderFalseFrame() {
    asm volatile(R"(
        push %0
        push %%ebp
        mov %%esp, %%ebp
        movl $1, 0
    )"
                 :
                 : "i"(&NotCode)
                 : "memory");
}

#endif

/// Gets over a failure of its own before it fills the frame.
extern "C" __declspec(dllexport) BOOL RecoverWithin(const BYTE*, BYTE* destination, DWORD, int columns, int rows, int,
                                                    int, int, const char*, const char*, BOOL, IDispatch*, const char*) {
    try {
        throw std::runtime_error("first try");
    } catch (const std::runtime_error&) {
        for (int index = 0; index < columns * rows; ++index) {
            destination[index] = 'R';
        }
    }
    return TRUE;
}
static_assert(std::is_same_v<decltype(&RecoverWithin), DecompressFunc>);
