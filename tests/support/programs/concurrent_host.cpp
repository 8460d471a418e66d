// A host whose threads make their first objects of the module at one moment, each in a COM apartment of its own.
// It links the system's libraries alone, so that nothing but the module's own load brings the module's libraries in.
//
// Usage: concurrent_host <module> <job>...
//   com:<ProgID>  one thread that makes the object through COM, as a registered class
//   new:<type>    one thread that makes it through the module's CreateNewObject
// Each thread prints the ObjectType of its object. The exit code is the number of threads that failed.

#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using CreateNewObject = IDispatch*(WINAPI*)(const char*);

std::wstring Widen(std::string_view text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

IDispatch* MakeThroughCom(std::string_view progId) {
    CLSID id{};
    IDispatch* object = nullptr;
    if (SUCCEEDED(CLSIDFromProgID(Widen(progId).c_str(), &id))) {
        CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
    }
    return object;
}

IDispatch* MakeThroughExport(const std::wstring& module, std::string_view type) {
    // Loaded on this thread, at this moment, like the module of a host that links it late.
    const HMODULE library = LoadLibraryW(module.c_str());
    const auto create = reinterpret_cast<CreateNewObject>(
        library ? reinterpret_cast<void*>(GetProcAddress(library, "CreateNewObject")) : nullptr);
    return create ? create(std::string(type).c_str()) : nullptr;
}

std::string ObjectType(IDispatch& object) {
    wchar_t name[] = L"ObjectType";
    wchar_t* names = name;
    DISPID id = DISPID_UNKNOWN;
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{};
    if (FAILED(object.GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id)) ||
        FAILED(
            object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)) ||
        result.vt != VT_BSTR) {
        VariantClear(&result);
        return {};
    }
    const std::wstring_view text(result.bstrVal, SysStringLen(result.bstrVal));
    std::string narrow(text.begin(), text.end());
    VariantClear(&result);
    return narrow;
}

bool RunJob(const std::wstring& module, std::string_view job) {
    CoInitialize(nullptr);
    const std::string_view name = job.substr(job.find(':') + 1);
    IDispatch* object = job.starts_with("com:") ? MakeThroughCom(name) : MakeThroughExport(module, name);
    const std::string type = object ? ObjectType(*object) : "";
    if (object) {
        object->Release();
    }
    CoUninitialize();
    std::printf("%.*s: %s\n", static_cast<int>(job.size()), job.data(), type.empty() ? "failed" : type.c_str());
    return !type.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("Usage: concurrent_host <module> <job>...\n", stderr);
        return -1;
    }
    const std::wstring module = Widen(argv[1]);
    const std::vector<std::string_view> jobs(argv + 2, argv + argc);

    // Each starts as soon as it is made, as a host's threads do: one is a step ahead of the next.
    std::atomic<int> failed = 0;
    std::vector<std::thread> threads;
    for (const std::string_view job : jobs) {
        threads.emplace_back([&, job] { failed += RunJob(module, job) ? 0 : 1; });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::fflush(stdout);
    // Through ExitProcess, which takes the loader's lock once more.
    return failed;
}
