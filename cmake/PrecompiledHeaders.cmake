# Precompiled headers. Parsing the Qt and standard headers took most of a
# library file's compile time, and usession.h adds its own share to every file
# above the session; each set is compiled once and reused.

# The Qt and standard headers that nearly every file includes: foundation
# precompiles them and the libraries above it reuse its copy (their compile
# flags and definitions match as far as these headers read them); the tests
# precompile them once more with GoogleTest (tests/CMakeLists.txt).
set(PHOTOBOOK_PCH_HEADERS
    <QByteArray> <QString> <QStringList> <QList> <QMap> <QHash> <QSet> <QVariant>
    <QFile> <QFileInfo> <QDir> <QIODevice> <QBuffer> <QDateTime> <QLocale> <QRegularExpression>
    <QImage> <QColor>
    <algorithm> <atomic> <cmath> <functional> <memory> <mutex> <optional> <vector>)

# photobook_use_session_pch(<target>): for a library above the session whose
# files include usession.h: the headers above plus usession.h, precompiled once
# in photobook_sessionpch and reused by every target that calls this.
function(photobook_use_session_pch target)
    if(NOT TARGET photobook_sessionpch)
        set(_holder ${CMAKE_BINARY_DIR}/photobook_sessionpch.cpp)
        file(CONFIGURE OUTPUT ${_holder} CONTENT "// Holds the precompiled session header.\n")
        add_library(photobook_sessionpch OBJECT ${_holder})
        target_link_libraries(photobook_sessionpch PRIVATE session)
        target_precompile_headers(photobook_sessionpch PRIVATE
            ${PHOTOBOOK_PCH_HEADERS} ${CMAKE_SOURCE_DIR}/session/usession.h)
        # Never from ccache: our headers rely on #pragma once, which GCC
        # checks against the headers' checksums stored in the .gch. A header
        # whose comments alone changed preprocesses as before, so ccache would
        # hand back the old .gch, and every file that includes the header
        # itself would then read it twice ("redefinition of class").
        set_target_properties(photobook_sessionpch PROPERTIES CXX_COMPILER_LAUNCHER "")
    endif()
    target_precompile_headers(${target} REUSE_FROM photobook_sessionpch)
endfunction()
