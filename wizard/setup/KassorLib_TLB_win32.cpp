// Which driver counts as installed on Windows. Until the binding reaches the driver's automation
// object, none does: the wizard shows its "driver not installed" notice.
#include <memory>

#include "setup/KassorBackend.h"
#include "shell/OrvaneError.h"

std::unique_ptr<IKassorBackend> CreateKassorBackend()
{
    throw EOrvaneError("Драйвер ККТ не установлен");
}
