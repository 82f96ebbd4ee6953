# Writes OUT: the service worker TEMPLATE with the files it keeps, FILES
# (in the folder SITE), and a hash of their contents, which names its copies.
#   cmake -DTEMPLATE=web/service-worker.js -DSITE=BUILD/web/site "-DFILES=index.html;..." -DOUT=... -P offline_worker.cmake
set(hashes "")
set(names "")
foreach(file ${FILES})
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
  list(APPEND names "'${file}'")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING ${build} 0 16 VELMIC_BUILD)
list(JOIN names ", " VELMIC_FILES)
configure_file(${TEMPLATE} ${OUT} @ONLY)
