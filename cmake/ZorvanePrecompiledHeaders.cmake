# Precompiled headers: the standard library, Qt, QCoro, GoogleTest and the loopback HTTP server's
# headers cost a few seconds in every translation unit, about a fifth of a clean build. Each kind of
# target shares one precompiled header (REUSE_FROM) made by a small object library of its own, so a
# header is compiled once per kind instead of once per source.
#
# GCC uses a precompiled header only where the macros it mentions are defined the same way, so the
# kinds follow what changes those macros: GoogleTest (GTEST_HAS_PTHREAD), the HTTP server
# (CPPHTTPLIB_*) and -pthread (_REENTRANT). QtTest stays out: its headers read QT_GUI_LIB,
# QT_WIDGETS_LIB and QT_NETWORK_LIB, which differ from target to target. CMake passes -Winvalid-pch,
# so with ZORVANE_WERROR a header that stopped being usable fails the build rather than quietly
# costing the time again.
#
# Only our own headers stay outside, so our warnings still apply to all of our code. Turned off by
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON, and by default under a compiler cache: GCC writes a
# precompiled header differently each time it makes one, so every source using it would miss the
# cache after each fresh build folder.

if(NOT DEFINED CACHE{CMAKE_DISABLE_PRECOMPILE_HEADERS} AND CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON CACHE BOOL "Build without precompiled headers")
endif()

set(zorvane_pch_core
  <algorithm> <chrono> <functional> <map> <memory> <optional> <set> <stdexcept> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QObject> <QPointer> <QString> <QStringList> <QTemporaryDir> <QTimer> <QUrl>
  <QCoroTask>)
set(zorvane_pch_widgets
  <QApplication> <QHBoxLayout> <QLabel> <QPainter> <QPushButton> <QScrollArea> <QToolButton> <QVBoxLayout>
  <QWidget>)
set(zorvane_pch_gtest <gtest/gtest.h>)
set(zorvane_pch_httplib <httplib.h>)

# Collects into `out` the libraries whose compile settings reach `target`: what it links, then what
# those pass on, through our own targets (imported ones are only named: the kinds are told apart by
# the imported targets our targets link).
function(_zorvane_linked_libraries target out)
  set(seen "")
  set(pending ${target})
  set(property LINK_LIBRARIES)
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(imported ${current} IMPORTED)
    if(NOT imported)
      get_target_property(libs ${current} ${property})
      foreach(lib IN LISTS libs)
        # $<LINK_ONLY:...> is a private dependency, which passes nothing on to compiling.
        if(lib AND NOT lib MATCHES "NOTFOUND$|^\\$<" AND NOT lib IN_LIST seen)
          list(APPEND seen ${lib})
          list(APPEND pending ${lib})
        endif()
      endforeach()
    endif()
    set(property INTERFACE_LINK_LIBRARIES)
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Gives every target registered by zorvane_warnings the precompiled header of its kind; called once,
# after all targets exist.
function(zorvane_precompile_headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_property(targets GLOBAL PROPERTY ZORVANE_PCH_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    _zorvane_linked_libraries(${target} libs)
    if(NOT "Qt6::Core" IN_LIST libs OR NOT "QCoro::Core" IN_LIST libs)
      continue()
    endif()
    set(kind core)
    set(headers ${zorvane_pch_core})
    set(links Qt6::Core QCoro::Core)
    if("Qt6::Widgets" IN_LIST libs)
      string(APPEND kind _widgets)
      list(APPEND headers ${zorvane_pch_widgets})
      list(APPEND links Qt6::Widgets)
    endif()
    if("GTest::gtest" IN_LIST libs)
      string(APPEND kind _gtest)
      list(APPEND headers ${zorvane_pch_gtest})
      list(APPEND links GTest::gtest)
    endif()
    if("PkgConfig::httplib" IN_LIST libs)
      string(APPEND kind _httplib)
      list(APPEND headers ${zorvane_pch_httplib})
      list(APPEND links PkgConfig::httplib)
    endif()
    # re2's flags bring -pthread, which defines _REENTRANT; the headers stay out.
    if("PkgConfig::re2" IN_LIST libs)
      string(APPEND kind _pthread)
      list(APPEND links PkgConfig::re2)
    endif()
    set(host zorvane_pch_${kind})
    if(NOT TARGET ${host})
      set(source ${CMAKE_BINARY_DIR}/pch/${host}.cpp)
      file(CONFIGURE OUTPUT ${source} CONTENT "// Makes the precompiled header of ${host}.\n")
      add_library(${host} OBJECT ${source})
      target_link_libraries(${host} PRIVATE ${links})
      set_target_properties(${host} PROPERTIES AUTOMOC OFF)
      zorvane_warnings(${host})
      target_precompile_headers(${host} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
  endforeach()
endfunction()
