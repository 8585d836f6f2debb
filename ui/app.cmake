# The window program: the main window, the drive lists and the folder
# chooser on the toolkit layer.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

# The window's rules that need no widget, built without Qt so that they
# stay so.
add_library(tagablage_ui_rules STATIC
  DriveOrder.cpp
  FolderWalk.cpp
)
target_include_directories(tagablage_ui_rules PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_features(tagablage_ui_rules PUBLIC cxx_std_20)
target_link_libraries(tagablage_ui_rules PUBLIC tagablage_settings tagablage_posix)

add_library(tagablage_forms STATIC
  FolderDrawing.cpp
  NewDriveCombo.cpp
  CopyFotos.cpp
  DateFilterPanel.cpp
  PathField.cpp
  SetPath.cpp
  FolderListBox.cpp
  ChooserAction.cpp
  CopyRun.cpp
  RoomCheck.cpp
  Hints.cpp
  FontFit.cpp
  EndSignals.cpp
  StartPlace.cpp
  SingleInstance.cpp
)
target_include_directories(tagablage_forms PUBLIC ${PROJECT_SOURCE_DIR})
# A second start tells the X11 desktop it is done (Debian: libxcb1-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(tagablage_forms PUBLIC tagablage_ui_rules tagablage_uikit tagablage_engine tagablage_settings Qt6::Widgets
                                      PRIVATE PkgConfig::XCB)

if(NOT TARGET tagablage_platform)
  return()
endif()
add_executable(tagablage main.cpp)
target_link_libraries(tagablage PRIVATE tagablage_forms tagablage_platform)
target_compile_definitions(tagablage PRIVATE TAGABLAGE_VERSION="${PROJECT_VERSION}")
tagablage_add_version_note(tagablage)
install(TARGETS tagablage RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
