// Preloaded into Markhaul by a test: a toolkit teardown that never returns, as Qt 6.4's Wayland
// teardown sometimes does. Markhaul must end after its work regardless.
#include <QApplication>

#include <unistd.h>

QApplication::~QApplication()
{
    for (;;)
        ::pause();
}
