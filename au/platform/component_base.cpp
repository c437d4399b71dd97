/*
 * Defines the process-wide open mutex, finds an instance's description through its component, and
 * turns a caught exception into a status code.
 */
#include "component_base.h"

#include <new>

namespace glimmerfold::au {

std::recursive_mutex ComponentInitLocker::sComponentOpenMutex;

AudioComponentDescription ComponentBase::GetComponentDescription() const {
    // Zeroed first, so a failed lookup yields an all-zero description.
    AudioComponentDescription description{};
    AudioComponentGetDescription(AudioComponentInstanceGetComponent(mComponentInstance), &description);
    return description;
}

// Call it only inside a catch block: the bare throw rethrows the current exception, and without
// one the program terminates.
OSStatus statusFromCurrentException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (OSStatus status) {
        return status;
    } catch (OSErr status) {
        return status;
    } catch (...) {
        return -1;
    }
}

}  // namespace glimmerfold::au
