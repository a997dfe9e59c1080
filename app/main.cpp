// lpdacalc: a design calculator for log-periodic dipole antennas.
#include <exception>
#include <iostream>

#include "app/main_cycle.h"
#include "console/console.h"
#include "console/failure.h"
#include "design/design_records.h"
#include "platform/sdl_device.h"

int main() {
    try {
        lpda::SdlDevice device;
        lpda::Console console(device);
        lpda::DesignParameters parameters;
        lpda::DesignResult result;
        try {
            lpda::mainCycle(console, parameters, result);
        } catch (const lpda::ProgramEnd& end) {
            if (end.holdPicture) {
                // In a window the last picture would vanish with the process: keep it,
                // with its message, until a key or the window is closed.
                device.discardKeys();
                console.present();
                device.waitKey();
            }
            return end.exitStatus;
        }
    } catch (const std::exception& error) {
        std::cerr << "lpdacalc: " << error.what() << '\n';
        return 2;
    }
    return 0;
}
