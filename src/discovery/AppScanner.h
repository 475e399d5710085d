#pragma once

// What the application state needs of the background scanner: start it with
// the state, stop it. The scanner installs its factory; without one there is
// no background scanning.

#include <functional>
#include <memory>

namespace mosaro {

class MosaroState;

class AppScanner {
public:
    virtual ~AppScanner() = default;
    virtual void start(MosaroState& state) = 0;
    virtual void stop() = 0;
    // Stops, then waits until nothing of the scanner runs any more (main
    // thread; a task waiting for the main queue gets its turn meanwhile).
    virtual void stopAndWait() { stop(); }
};

using AppScannerFactory = std::function<std::unique_ptr<AppScanner>()>;

} // namespace mosaro
