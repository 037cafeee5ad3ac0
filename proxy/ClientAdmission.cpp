#include "ClientAdmission.h"
TClientAdmission::TClientAdmission() {}
TClientAdmission TClientAdmission::FromSetting(std::string_view, std::vector<std::string>&){return {};}
