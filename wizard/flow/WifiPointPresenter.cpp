#include "flow/WifiPointPresenter.h"

#include <memory>

#include "core/untController.h"
#include "engine/untDriver.h"

using namespace kktlink;

void TWifiPointPresenter::FormShow()
{
    auto Read = std::make_shared<TWifiPointView>();
    TKassor& Driver = Host().Driver();
    Host().RunTask(
        [Read, &Driver] {
            TDriverDisconnect Disconnect(Driver);
            Read->Name = ReadTableString(Driver, stCommunication, CommunicationRow, cfAccessPoint);
            Read->Password = ReadTableString(Driver, stCommunication, CommunicationRow, cfAccessPointPassword);
        },
        [this, Read](std::exception_ptr AFailure) {
            if (AFailure)
                std::rethrow_exception(AFailure);
            FView = *Read;
            Changed();
        });
}

void TWifiPointPresenter::Next()
{
    auto& P = Host().Controller().WifiParams;
    P.PointName = FView.Name;
    P.PointPassword = FView.Password;
}
