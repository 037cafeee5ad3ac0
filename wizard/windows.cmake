# orvane's windows (Qt 6 Widgets): main window, pages, dialogs, and the program itself. Everything
# below the windows is in orvane_engine.
find_package(Qt6 REQUIRED COMPONENTS Widgets Svg)

add_library(orvane_windows STATIC
  shell/fmuMain.cpp
  shell/ParamPage.cpp
  shell/UserDialogs.cpp
  shell/UiText.cpp
  shell/Images.cpp
  search/fmuSearchDevice.cpp
  pages/PageControls.cpp
  pages/IPAddressEdit.cpp
  pages/fmuConnectDevice.cpp
  pages/fmuSelectWorkType.cpp
  pages/SetupAddressPage.cpp
  pages/fmuSelectWifiMode.cpp
  pages/fmuSetupWifiPoint.cpp
  pages/fmuCheckProxy.cpp
  pages/fmuWorkProgress.cpp
  pages/fmuAdapterParamsDlg.cpp
  resources/orvane.qrc
)
set_target_properties(orvane_windows PROPERTIES AUTORCC ON)
target_include_directories(orvane_windows PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvane_windows PUBLIC orvane_engine orvane_adapters Qt6::Widgets PRIVATE Qt6::Svg)

add_executable(orvane orvane.cpp)
target_link_libraries(orvane PRIVATE orvane_windows)
