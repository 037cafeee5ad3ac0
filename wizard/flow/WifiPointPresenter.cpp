#include "flow/WifiPointPresenter.h"

#include <memory>

#include "core/untController.h"
#include "engine/untDriver.h"

using namespace kktlink;

void TWifiPointPresenter::FormShow()
{
    auto read = std::make_shared<TWifiPointView>();
    TKassor& driver = Host().Driver();
    Host().RunTask(
        [read, &driver] {
            TDriverDisconnect disconnect(driver);
            read->Name = ReadTableString(driver, stCommunication, CommunicationRow, cfAccessPoint);
            read->Password = ReadTableString(driver, stCommunication, CommunicationRow, cfAccessPointPassword);
        },
        [this, read](std::exception_ptr AFailure) {
            if (AFailure)
                std::rethrow_exception(AFailure);
            FView = *read;
            Changed();
        });
}

void TWifiPointPresenter::Next()
{
    auto& p = Host().Controller().WifiParams;
    p.PointName = FView.Name;
    p.PointPassword = FView.Password;
}
