# Runs the built formc as the build and its users do and checks exit status, message and files.
#   cmake -DFORMC=path/to/formc -DWORK=scratch/dir -DCASE=name -P FormcCli.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run)
  execute_process(COMMAND "${FORMC}" ${ARGN} WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect rcWanted errWanted)
  if(NOT rc STREQUAL rcWanted OR NOT err STREQUAL errWanted)
    message(FATAL_ERROR "wanted exit ${rcWanted} and stderr [${errWanted}]\n"
                        "got exit ${rc} and stderr [${err}]")
  endif()
endfunction()

set(good [=[object Form1: TForm1
  Caption = 'It''s'#13#10
  Font.Style = [fsBold]
  object ToolBar1: TToolBar [1]
    Columns = <
      item [2]
        Width = 50
      end>
  end
end
]=])

if(CASE STREQUAL "syntax_error")
  file(WRITE "${WORK}/bad.form" "object Form1: TForm1\n  Left 236\nend\n")
  file(WRITE "${WORK}/out.bin" "old")
  run(compile bad.form out.bin)
  expect(1 "bad.form:2:8: expected '=' after property name\n")
  # A failed compile leaves the old output alone and no temporary file behind.
  file(READ "${WORK}/out.bin" old)
  file(GLOB leftovers "${WORK}/out.bin.*")
  if(NOT old STREQUAL "old" OR leftovers)
    message(FATAL_ERROR "failed compile touched the output: [${old}] ${leftovers}")
  endif()
elseif(CASE STREQUAL "bad_binary")
  string(ASCII 6 six)
  file(WRITE "${WORK}/cut.bin" "TPF0${six}TFor")
  run(dump cut.bin)
  expect(1 "cut.bin: offset 4: class name runs past the end of the data\n")
  run(dump missing.bin)
  expect(1 "missing.bin: cannot open: No such file or directory\n")
elseif(CASE STREQUAL "usage")
  set(usage "usage: formc compile IN OUT | formc dump IN\n")
  run()
  expect(2 "${usage}")
  run(compile only.form)
  expect(2 "${usage}")
  run(dumps x.bin)
  expect(2 "${usage}")
elseif(CASE STREQUAL "round_trip")
  # A source in the dump's own layout compiles and dumps back to itself, byte for byte.
  file(WRITE "${WORK}/good.form" "${good}")
  run(compile good.form good.bin)
  expect(0 "")
  run(dump good.bin)
  expect(0 "")
  if(NOT out STREQUAL good)
    message(FATAL_ERROR "dump differs from the source:\n${out}")
  endif()
  file(WRITE "${WORK}/again.form" "${out}")
  run(compile again.form again.bin)
  expect(0 "")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/good.bin" "${WORK}/again.bin"
    RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "recompiled binary differs")
  endif()
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()
