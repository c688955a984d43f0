# A fresh tree (CI, packaging) parses the Qt, QCoro and standard headers that
# nearly every file includes once per target instead of once per file. A tree
# built through ccache leaves it off: ccache caches whole files, and without
# precompiled headers a missing include shows in the file that lacks it.
set(corvane_precompiled_headers_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(corvane_precompiled_headers_default OFF)
endif()
option(CORVANE_PRECOMPILED_HEADERS "Precompile the headers common to most files" ${corvane_precompiled_headers_default})

set(CORVANE_COMMON_HEADERS
  <QByteArray> <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer>
  <QCoro/QCoroTask>
  <chrono> <functional> <memory> <optional> <utility> <vector>)

# corvane_precompile_headers(<target> [<more headers>...])
function(corvane_precompile_headers target)
  if(CORVANE_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${CORVANE_COMMON_HEADERS} ${ARGN})
  endif()
endfunction()
