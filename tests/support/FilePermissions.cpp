#include "FilePermissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace notar2::test {
namespace {

// The two capabilities that let a process past file modes: writing and reading anything,
// and searching and listing any folder.
constexpr __u32 kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

Capabilities current() {
    Capabilities caps;
    if (::syscall(SYS_capget, &caps.header, caps.data) != 0) {
        throw std::system_error(errno, std::generic_category(), "capget");
    }
    return caps;
}

void apply(Capabilities& caps) {
    if (::syscall(SYS_capset, &caps.header, caps.data) != 0) {
        throw std::system_error(errno, std::generic_category(), "capset");
    }
}

bool hasOverride() { return (current().data[0].effective & kOverrides) != 0; }

}  // namespace

FileModesEnforced::FileModesEnforced() {
    Capabilities caps = current();
    if ((caps.data[0].effective & kOverrides) == 0) {
        return;
    }
    caps.data[0].effective &= ~kOverrides;
    apply(caps);
    dropped_ = true;
}

FileModesEnforced::~FileModesEnforced() {
    if (!dropped_) {
        return;
    }
    // Still permitted, so they can be taken up again.
    Capabilities caps = current();
    caps.data[0].effective |= kOverrides & caps.data[0].permitted;
    try {
        apply(caps);
    } catch (const std::system_error&) {
    }
}

std::vector<std::string> withFileModesEnforced(std::vector<std::string> argv) {
    if (!hasOverride()) {
        return argv;
    }
    // Dropped from the bounding set, the two do not come back when the program starts as root.
    argv.insert(argv.begin(),
                {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"});
    return argv;
}

}  // namespace notar2::test
