# Writes OUT: PAGE/index.html with its style sheet and its scripts inside
# it, the module MODULE (its wasm inside it) in place of velmic.js.
#   cmake -DPAGE=web -DMODULE=BUILD/web/one-file/velmic.js -DOUT=velmic.html -P one_file.cmake
file(READ ${PAGE}/index.html html)

# The element `element` of index.html replaced by `tag` holding `file`.
function(put_inside element tag file)
  file(READ ${file} text)
  string(FIND "${html}" "${element}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html has no ${element}")
  endif()
  string(FIND "${text}" "</${tag}" end)
  if(NOT end EQUAL -1)
    message(FATAL_ERROR "${file} holds </${tag}, which would end its element early")
  endif()
  string(REPLACE "${element}" "<${tag}>\n${text}</${tag}>" html "${html}")
  set(html "${html}" PARENT_SCOPE)
endfunction()

# The line of index.html holding `element` left out.
function(leave_out element)
  string(FIND "${html}" "${element}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html has no line ${element}")
  endif()
  string(REPLACE "${element}\n" "" html "${html}")
  set(html "${html}" PARENT_SCOPE)
endfunction()

# Installing is for the served page: from the disk there is no manifest to
# load (nor a worker to keep the files: page.js registers none there).
leave_out([[<link rel="manifest" href="velmic.webmanifest">]])
put_inside([[<link rel="stylesheet" href="page.css">]] style ${PAGE}/page.css)
put_inside([[<script src="velmic.js"></script>]] script ${MODULE})
put_inside([[<script src="retrace.js"></script>]] script ${PAGE}/retrace.js)
put_inside([[<script src="page.js"></script>]] script ${PAGE}/page.js)
file(WRITE ${OUT} "${html}")
