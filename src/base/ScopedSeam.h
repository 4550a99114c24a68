#pragma once

#include <utility>

namespace dravik {

// The object a test has put in place of the system behind one seam (Clock, FileSystem,
// SerialDevice), or none: every component then goes to the system itself.
template <typename Seam>
inline Seam* InstalledSeam = nullptr;

// The seam every component uses: the installed one, else the system's.
template <typename Seam>
Seam& CurrentSeam(Seam& system) {
    Seam* const installed = InstalledSeam<Seam>;
    return installed != nullptr ? *installed : system;
}

// Puts a seam in place for its scope and the previous one back after it. Tests install it
// before they start the threads that use it.
template <typename Seam>
class ScopedSeam {
public:
    explicit ScopedSeam(Seam& seam) : Previous(std::exchange(InstalledSeam<Seam>, &seam)) {}
    ~ScopedSeam() { InstalledSeam<Seam> = Previous; }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
    Seam* Previous;
};

} // namespace dravik
