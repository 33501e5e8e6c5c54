/*
 * Keeps one process-wide record behind free functions; a code of kSuccess marks it as empty, and
 * nothing here locks, so callers must take turns.
 */
#include "runtime/LastError.h"

#include "codes/ResultCodes.h"
#include "runtime/Trace.h"

namespace notar2 {
namespace {

struct LastError {
    int32_t code = kSuccess;
    std::string message;
};

LastError& record() {
    static LastError instance;
    return instance;
}

}  // namespace

void resetLastError() {
    record().code = kSuccess;
    record().message.clear();
}

void recordError(int32_t code, std::string_view message) {
    LastError& last = record();
    // Recording kSuccess itself leaves the record open: a later failure still replaces both code
    // and message.
    if (last.code == kSuccess) {
        last.code = code;
        last.message.assign(message);
    }
    writeTrace("**Internal Error: " + std::to_string(code) + "\r\n");
    writeTrace(message);
}

int32_t getLastErrorCode() { return record().code; }

std::string getLastErrorMessage() { return record().message; }

}  // namespace notar2
