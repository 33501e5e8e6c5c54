// A thousand requests through the automation server, each loading the engine, signing and
// unloading it again: memory stays flat and no file descriptor is left behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ScratchDir.h"
#include "ScriptDriver.h"
#include "Verifiers.h"
#include "notar2/com/ClassLoader.h"

namespace notar2::test {
namespace {

using com::ComPtr;
using com::Variant;

int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

TEST(AutomationCyclesTest, ThousandSigningsKeepMemoryAndDescriptorsFlat) {
    ScratchDir scratch;
    scratch.write("notes.txt", "a note signed a thousand times\n");
    ASSERT_EQ(runProgram({NOTAR2_REGSVR, NOTAR2_SERVER}).exitCode, 0);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(u"Notar2COM.Notar", &clsid), S_OK);
        ComPtr<IDispatch> object;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(object.put())),
                  S_OK);
        ScriptDriver notar(object);
        const auto signOnce = [&] {
            Variant prop;
            ASSERT_EQ(notar.call(u"CreatePropObject", {}, prop), S_OK);
            ScriptDriver request(prop);
            ASSERT_EQ(request.put(u"cFileNames", text((scratch.path() / "notes.txt").string())),
                      S_OK);
            ASSERT_EQ(request.put(u"sigType", number(2)), S_OK);
            ASSERT_EQ(request.put(u"hmacPassword", text("cycle key")), S_OK);
            Variant result;
            ASSERT_EQ(notar.call(u"sign", {&prop}, result), S_OK);
            Variant error;
            ASSERT_EQ(ScriptDriver(result).get(u"error", error), S_OK);
            ASSERT_EQ(textOf(error), "1");
        };
        // The first requests settle the caches of the libraries that stay loaded.
        for (int i = 0; i < 100; ++i) {
            signOnce();
        }
        const int descriptors = openDescriptors();
        const long settled = residentKilobytes();
        for (int i = 0; i < 900 && !HasFatalFailure(); ++i) {
            signOnce();
        }
        EXPECT_EQ(openDescriptors(), descriptors);
        RecordProperty("ResidentGrowthKiB", std::to_string(residentKilobytes() - settled));
#ifndef NOTAR2_SANITIZED
        // The allocator keeps some pages; a leak of even 1 KiB a request would show as 900.
        EXPECT_LT(residentKilobytes() - settled, 4096) << "KiB grown over 900 requests";
#else
        (void)settled;  // the sanitizers' quarantine holds freed memory on purpose
#endif
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
}

}  // namespace
}  // namespace notar2::test
