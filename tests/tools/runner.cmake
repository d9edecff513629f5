# The runner's own parts, without the machine; also run under Wine.
cyc_gtest(runner_core_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/runner_core_test.cpp
  LIBS nesrun_core LABELS windows sanitize)

# nestest's golden log through the interpreter, stepped in the whole machine.
cyc_gtest(nestest_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/nestest_test.cpp
  LIBS nesrun_session cycrt LABELS roms windows)

# Same image, same frames, same hashes.
cyc_gtest(runner_determinism_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/determinism_test.cpp
  LIBS nesrun_session cycrt LABELS roms windows)

# Every ROM-table entry with every tier on its plain path against every
# fast tier, frame by frame; one test per entry, so ctest spreads them.
cyc_gtest(runner_tiers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiers_test.cpp
  LIBS nesrun_core nesrun_session cycrt LABELS roms)

# The command line end to end: exit codes, messages and written files, also
# in the sanitizer build and, where the case exists there, under Wine.
# nesrun_case(name exit-code output-regex files [DIR dir] [SHELL cmd] args...):
# files is a '|'-joined list of path:size (exact), path:>size (at least) or
# path:none (must not exist), or "-"; DIR must hold nothing else afterwards;
# SHELL runs a command line through sh with nesrun's path in $NESRUN;
# PROGRAM nestrans runs the translator in place of nesrun (test nestrans/name),
# and so for the other tools; LABELS replaces "sanitize;windows".
set(nesrun_fixtures ${CMAKE_CURRENT_BINARY_DIR}/nesrun_fixtures)
file(MAKE_DIRECTORY ${nesrun_fixtures})
add_executable(runner_fixtures ${CMAKE_CURRENT_LIST_DIR}/runner_fixtures.cpp)
add_dependencies(cyc_sanitize_tests nesrun runner_fixtures)
add_test(NAME nesrun/fixtures COMMAND runner_fixtures ${nesrun_fixtures})
set_tests_properties(nesrun/fixtures PROPERTIES FIXTURES_SETUP nesrun_images LABELS "sanitize;windows")

function(nesrun_case name code match files)
  cmake_parse_arguments(C "" "DIR;SHELL;PROGRAM;LABELS" "" ${ARGN})
  if(NOT C_PROGRAM)
    set(C_PROGRAM nesrun)
  endif()
  if(NOT DEFINED C_LABELS)
    set(C_LABELS "sanitize;windows")
  endif()
  string(REPLACE ";" "|" args "${C_UNPARSED_ARGUMENTS}")
  set(defs -DNESRUN=$<TARGET_FILE:${C_PROGRAM}> "-DARGS=${args}" -DEXIT=${code} "-DMATCH=${match}")
  if(NOT files STREQUAL "-")
    list(APPEND defs "-DFILES=${files}")
  endif()
  if(C_DIR)
    list(APPEND defs "-DDIR=${C_DIR}")
  endif()
  if(C_SHELL)
    list(APPEND defs "-DSHELL=${C_SHELL}")
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND defs "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  add_test(NAME ${C_PROGRAM}/${name} COMMAND ${CMAKE_COMMAND} ${defs} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/scripts/run_nesrun.cmake)
  set_tests_properties(${C_PROGRAM}/${name} PROPERTIES TIMEOUT 300 LABELS "${C_LABELS}"
    FIXTURES_REQUIRED nesrun_images)
endfunction()

set(out ${CMAKE_CURRENT_BINARY_DIR}/nesrun_out)
file(MAKE_DIRECTORY ${out})
set(fix ${nesrun_fixtures})
set(roms ${CYC_TESTROMS_RUN}/nes-test-roms)
set(len_ctr ${roms}/apu_test/rom_singles/1-len_ctr.nes)
set(no_wram ${roms}/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes)

# Every refusal names its reason; none reads more than the header allows.
nesrun_case(missing_image 2 "cannot read .*no_such_file.nes: No such file or directory" - ${out}/no_such_file.nes)
nesrun_case(refused_image 2 "image refused: .*roms.txt: not an iNES image" - ${CMAKE_CURRENT_LIST_DIR}/roms.txt)
nesrun_case(endless_zeros 2 "image refused: /dev/zero: not an iNES image" - /dev/zero)
nesrun_case(empty_image 2 "image refused: .*: the file is empty" - ${fix}/empty.nes)
nesrun_case(truncated_image 2 "truncated: the header declares 24592 bytes, the file holds 16" - ${fix}/header_only.nes)
nesrun_case(oversized_image 2 "larger than any iNES header can declare \\(134218256 bytes at most\\)" - ${fix}/oversized.nes)
nesrun_case(console_type 2 "console type is VS System" - ${fix}/vs_system.nes)
nesrun_case(timing_3 2 "timing is 3 \\(Dendy\\)" - ${fix}/timing3.nes)
nesrun_case(unsupported_board 2 "board 44 is not supported" - ${fix}/board44.nes)
nesrun_case(board_refuses_header 2 "board 4 \\(MMC3\\) does not accept this header \\(submapper 1\\)" - ${fix}/mmc3_submapper1.nes)
nesrun_case(usage_error 2 "unknown option --bogus" - --bogus x.nes)

# A verdict number too long for an int: a failure, read without overflow.
nesrun_case(long_error_number 1 "verdict: fail \\(screen, code 2147483647.*ERROR 12345678901" -
  --frames 40 ${fix}/long_error.nes)

# Output files: opened before the first frame, written under temporary names
# and moved into place only when every one was written.
nesrun_case(output_dir_missing 2 "cannot write .*/no_dir/ram.bin: No such file or directory"
  "${out}/fail1/last.png:none" DIR ${out}/fail1
  --png ${out}/fail1/last.png --ram ${out}/fail1/no_dir/ram.bin --frames 2 --verdict none ${len_ctr})
nesrun_case(output_device_full 2 "cannot write /dev/full: No space left on device"
  "${out}/fail2/last.png:none|${out}/fail2/a.wav:none" DIR ${out}/fail2
  --png ${out}/fail2/last.png --wav ${out}/fail2/a.wav --ram /dev/full --frames 2 --verdict none ${len_ctr})
nesrun_case(wram_without_work_ram 2 "--wram: .*01-vbl_basics.nes has no work RAM" "${out}/fail3/w.bin:none"
  DIR ${out}/fail3 --wram ${out}/fail3/w.bin --no-wram-fix --frames 2 --verdict none ${no_wram})
nesrun_case(wav_too_long 2 "--wav: 100000000 frames at 384000 Hz can make up to [0-9]+ samples, more than the 2147483629"
  "${out}/fail4/a.wav:none" DIR ${out}/fail4 --wav ${out}/fail4/a.wav --rate 384000 --frames 100000000 ${len_ctr})
nesrun_case(phase_out_of_range 2 "--phase needs a phase from 0 to 3 \\(0 to 4 with --pal\\)\nusage: nesrun " -
  --phase 4 ${len_ctr})

if(NOT WIN32)
  # The profile: its header line whole, then only "bank slot address" lines,
  # one per PRG ROM instruction the interpreter ran.
  nesrun_case(profile_lines 0 "ran 2 frames" "${out}/prof/p.txt:>100" DIR ${out}/prof
    SHELL "\"$NESRUN\" --quiet --verdict none --frames 2 --profile '${out}/prof/p.txt' '${len_ctr}' && head -n 1 '${out}/prof/p.txt' | grep -qx '# bank slot address (hexadecimal): PRG ROM instructions the interpreter ran' && ! tail -n +2 '${out}/prof/p.txt' | grep -vqE '^[0-9A-F]{2} [0-7] [89A-F][0-9A-F]{3}$'")
  nesrun_case(timeout_is_no_verdict 3 "verdict: none" - --frames 3 ${no_wram})
  nesrun_case(reset_request 3 "verdict: reset.*no soft-reset path" - ${roms}/cpu_reset/registers.nes)
  nesrun_case(expectation_met 0 "as expected: reset" - --expect reset ${roms}/cpu_reset/registers.nes)
  nesrun_case(expectation_missed 3 "expected: fail" - --expect fail ${roms}/cpu_reset/registers.nes)
  # 256x240 RGB in stored blocks is always 184,638 bytes.
  nesrun_case(outputs_written 0 "frame 99 [0-9a-f]+"
    "${out}/ok/last.png:184638|${out}/ok/ram.bin:2048|${out}/ok/wram.bin:8192|${out}/ok/a.wav:>30000" DIR ${out}/ok
    --png ${out}/ok/last.png --ram ${out}/ok/ram.bin --wram ${out}/ok/wram.bin --wav ${out}/ok/a.wav
    --rate 12000 --frames 100 --verdict none --hash ${len_ctr})
  if(NOT CYC_SANITIZE)
    # Endless input under a 64 MiB memory ceiling: refused at the header, or
    # after the largest image a header can declare, never kept in memory.
    nesrun_case(endless_zeros_small_memory 2 "image refused: /dev/zero: not an iNES image" -
      SHELL "ulimit -v 65536 && exec \"$NESRUN\" /dev/zero")
    nesrun_case(endless_image_small_memory 2 "larger than any iNES header can declare" -
      SHELL "ulimit -v 65536 && cat '${fix}/header_only.nes' /dev/zero | \"$NESRUN\" /dev/stdin")
  endif()
endif()

if(NOT WIN32)
  # Every output, the report on standard output included, is written whole
  # or the run fails and leaves nothing behind.
  nesrun_case(report_lost 2 "cannot write the standard output: No space left on device" "${out}/full/last.png:none"
    DIR ${out}/full SHELL "exec \"$NESRUN\" --expect pass --png '${out}/full/last.png' '${len_ctr}' > /dev/full")
  nesrun_case(hashes_lost 2 "cannot write the standard output: No space left on device" -
    SHELL "exec \"$NESRUN\" --frames 5 --verdict none --hash '${len_ctr}' > /dev/full")
  nesrun_case(usage_lost 2 "cannot write the standard output" - SHELL "exec \"$NESRUN\" --help > /dev/full")
  nesrun_case(capture_log_dir_missing 2 "cannot write .*/no_dir/x.log: No such file or directory"
    "${out}/fail5/last.png:none" DIR ${out}/fail5
    --png ${out}/fail5/last.png --capture-log ${out}/fail5/no_dir/x.log --frames 2 --verdict none ${len_ctr})
  # Written twice: the second run merges the first run's log.
  nesrun_case(capture_log_written 0 "ran 2 frames" "${out}/log/x.log:>200" DIR ${out}/log
    SHELL "\"$NESRUN\" --frames 2 --verdict none --capture-log '${out}/log/x.log' '${len_ctr}' && exec \"$NESRUN\" --frames 2 --verdict none --capture-log '${out}/log/x.log' '${len_ctr}'")

  # One file named twice (./x and x are one), an output naming the image,
  # and a device shared by two outputs.
  nesrun_case(outputs_name_one_file 2 "--png x and --ram ./x name one file" "${out}/same/x:none" DIR ${out}/same
    SHELL "cd '${out}/same' && exec \"$NESRUN\" --png x --ram ./x --frames 2 --verdict none '${len_ctr}'")
  nesrun_case(output_names_the_image 2 "--png ./image.nes names the image image.nes" "${out}/same2/image.nes:40976"
    DIR ${out}/same2 SHELL "cp '${len_ctr}' '${out}/same2/image.nes' && chmod u+w '${out}/same2/image.nes' && cd '${out}/same2' && exec \"$NESRUN\" --png ./image.nes --frames 2 --verdict none image.nes")
  nesrun_case(outputs_share_a_device 0 "ran 2 frames" - --png /dev/null --ram /dev/null --frames 2 --verdict none ${len_ctr})

  # Outside files have a largest size: a huge sparse file is refused from its
  # size alone (and kept), an endless stream one byte past the bound, under a
  # memory ceiling far below what reading either whole would take.
  # (The sanitizers reserve far more address space than any ceiling allows.)
  if(CYC_SANITIZE)
    set(huge sh ${CMAKE_CURRENT_LIST_DIR}/scripts/huge_input.sh 0)
  else()
    set(huge sh ${CMAKE_CURRENT_LIST_DIR}/scripts/huge_input.sh 262144)
  endif()
  string(JOIN " " huge ${huge})
  nesrun_case(capture_log_huge 2 "cannot read the capture log .*x.log: larger than [0-9]+ bytes, the most a capture log holds"
    - DIR ${out}/huge SHELL "${huge} '${out}/huge/x.log' \"$NESRUN\" --capture-log '${out}/huge/x.log' --frames 2 --verdict none '${len_ctr}'")
  if(NOT CYC_SANITIZE)
    nesrun_case(capture_log_endless 2 "cannot read the capture log /dev/zero: larger than [0-9]+ bytes, the most a capture log holds"
      - SHELL "ulimit -v 524288 && exec \"$NESRUN\" --capture-log /dev/zero --frames 2 --verdict none '${len_ctr}'")
  endif()
endif()

if(NOT WIN32)
  set(scripts ${CMAKE_CURRENT_LIST_DIR}/scripts)
  set(instr_timing ${roms}/instr_timing/rom_singles/1-instr_timing.nes)

  # A file given as --capture-log that is not a capture log stops the run
  # before its first frame and stays byte for byte as it was; an empty file
  # starts a new log, and a log that passed through a Windows editor (CR LF)
  # is still one. The translator takes and refuses the same files (a
  # refused one would otherwise pass as a log without snapshots). "real"
  # makes a log with records (@R@) to damage.
  # name | exit | message | how the file given (@L@) is made
  set(nesrun_path "$<TARGET_FILE:nesrun>")
  set(real "'${nesrun_path}' --quiet --frames 20 --verdict none --capture-log @R@ '${instr_timing}' >/dev/null")
  foreach(c
      "text|2|line 1 is not the header a capture log starts with|cp '${CMAKE_SOURCE_DIR}/README.md' @L@"
      "binary|2|line 1 is not the header a capture log starts with|head -c 3000 '${len_ctr}' > @L@"
      "profile|2|line 1 is not the header a capture log starts with|'${nesrun_path}' --quiet --frames 2 --verdict none --profile @L@ '${len_ctr}' >/dev/null"
      "cut_short|2|line [0-9]+ is no capture-log record|${real} && head -c 3000 @R@ > @L@"
      "bad_record|2|line 4 is no capture-log record|${real} && sed '4s/^insn/insm/' @R@ > @L@"
      "text_after|2|line [0-9]+ is no capture-log record|${real} && (cat @R@ && echo notes) > @L@"
      "empty|0|ran 2 frames|: > @L@"
      "crlf|0|ran 2 frames|${real} && sed 's/$/\\r/' @R@ > @L@")
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 name)
    list(GET c 1 code)
    list(GET c 2 reason)
    list(GET c 3 make)
    foreach(program nesrun nestrans)
      set(d ${out}/${program}_caplog_${name})
      set(real_log "'${d}_real.log'")
      string(REPLACE "@R@" "${real_log}" made "${make}")
      string(REPLACE "@L@" "'${d}/x.log'" made "${made}")
      if(program STREQUAL "nesrun")
        set(run "\"$NESRUN\" --frames 2 --verdict none --capture-log '${d}/x.log' '${len_ctr}'")
        set(message "${reason}")
        set(exit ${code})
        set(labels "sanitize;windows")
      else()
        # The translation goes beside DIR, which holds the log alone.
        set(made "rm -rf '${d}_out' && mkdir '${d}_out' && ${made}")
        set(run "\"$NESRUN\" '${len_ctr}' '${d}_out' --capture-log '${d}/x.log'")
        set(message "RAM views: [0-9]+ of [0-9]+ snapshots.* 0 unreadable snapshots")
        set(exit ${code})
        set(labels "sanitize")
      endif()
      set(kept "${d}/x.log:>0")
      if(program STREQUAL "nestrans" AND name STREQUAL "empty")
        set(kept "${d}/x.log:0")  # only the runner writes a log
      endif()
      if(code EQUAL 2)
        set(message "--capture-log .*x.log is not a capture log \\(${reason}\\)")
        if(program STREQUAL "nesrun")
          set(message "${message}; it is left as it is")
        else()
          set(exit 1)  # an input the translator cannot take
        endif()
        set(run "sh '${scripts}/file_kept.sh' '${d}/x.log' ${run}")
      endif()
      nesrun_case(capture_log_${name} ${exit} "${message}" "${kept}" DIR ${d} PROGRAM ${program} LABELS "${labels}"
        SHELL "rm -f ${real_log} && ${made} && ${run}")
    endforeach()
  endforeach()

  # --quiet: the verdict line alone, or the hash lines and the line that
  # says the frames ran.
  nesrun_case(quiet_verdict 0 "^verdict: pass [^\n]*\n$" - --quiet --expect pass ${len_ctr})
  nesrun_case(quiet_hashes 0 "^frame 0 [0-9a-f]+\nframe 1 [0-9a-f]+\nran 2 frames\n$" -
    --quiet --hash --frames 2 --verdict none ${len_ctr})

  # Stopped by a signal, the runner removes its temporary outputs and ends
  # with the signal's usual status (128 + its number).
  foreach(c "INT|130" "TERM|143" "HUP|129" "QUIT|131")
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 sig)
    list(GET c 1 code)
    set(d ${out}/signal_${sig})
    nesrun_case(stopped_by_${sig} ${code} "" - DIR ${d}
      SHELL "sh '${scripts}/stop_by_signal.sh' ${sig} '${d}' \"$NESRUN\" --verdict none --frames 10000000 --rate 8000 --png '${d}/p.png' --wav '${d}/w.wav' --ram '${d}/r.bin' '${len_ctr}'")
  endforeach()
  # A reader that stops reading (head) ends the run as it ends any program
  # writing into the pipe, or, with SIGPIPE ignored, makes it fail; the file
  # size limit (ulimit -f, in 512-byte blocks in sh) ends it with SIGXFSZ.
  # Either way no temporary file and no part of an output is left.
  foreach(c "default|141|" "ignore|2|cannot write the standard output: Broken pipe")
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 disposition)
    list(GET c 1 code)
    list(GET c 2 message)
    set(d ${out}/pipe_closed_${disposition})
    # The status of the pipe's writer, kept before head's replaces it.
    nesrun_case(pipe_closed_${disposition} ${code} "${message}" - DIR ${d}
      SHELL "rm -f '${d}.status' && (env --${disposition}-signal=PIPE \"$NESRUN\" --hash --frames 3000 --verdict none --png '${d}/p.png' --wav '${d}/w.wav' '${len_ctr}' || echo $? > '${d}.status') | head -n 1 >/dev/null && exit $(cat '${d}.status')")
  endforeach()
  nesrun_case(file_size_limit 153 "" - DIR ${out}/file_size_limit
    SHELL "ulimit -f 64 && env --default-signal=XFSZ \"$NESRUN\" --frames 300 --verdict none --wav '${out}/file_size_limit/w.wav' '${len_ctr}' || exit $?")

  # The region: --pal or --ntsc, else what an NES 2.0 header states, else
  # NTSC; the first line says which and why. A PAL APU test passes only on
  # PAL timing; its copies get NES 2.0 headers with timing 0, 1 or 2.
  # name | header | options | exit | message
  set(pal_test ${roms}/pal_apu_tests/04.clock_jitter.nes)
  foreach(c
      "pal_header|1|--verdict f8 --expect pass|0|^region: PAL \\(from the header\\)\n"
      "pal_header_ntsc_option|1|--ntsc --verdict f8 --expect fail|0|^region: NTSC \\(--ntsc\\)\n"
      "pal_header_phase_4|1|--phase 4 --verdict f8 --expect pass|0|^region: PAL \\(from the header\\)\n"
      "multiple_regions|2|--verdict f8 --expect fail|0|^region: NTSC \\(default: the header allows more than one region\\)\n"
      "ntsc_header_phase_4|0|--phase 4|2|--phase needs a phase from 0 to 3 \\(0 to 4 with --pal\\)\nusage: nesrun "
      "ines|-|--verdict f8 --expect fail|0|^region: NTSC \\(default\\)\n"
      "ines_pal_option|-|--pal --verdict f8 --expect pass|0|^region: PAL \\(--pal\\)\n")
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 name)
    list(GET c 1 timing)
    list(GET c 2 opts)
    list(GET c 3 code)
    list(GET c 4 message)
    set(img ${out}/region_${name}.nes)
    if(timing STREQUAL "-")
      set(make "cp '${pal_test}' '${img}'")
    else()
      set(make "(printf 'NES\\032\\001\\000\\000\\010\\000\\000\\000\\007\\00${timing}\\000\\000\\000' && tail -c +17 '${pal_test}') > '${img}'")
    endif()
    nesrun_case(region_${name} ${code} "${message}" - LABELS native
      SHELL "${make} && exec \"$NESRUN\" --frames 60 ${opts} '${img}'")
  endforeach()

  # romcheck says what a path is when it is no file with a size.
  add_dependencies(cyc_sanitize_tests romcheck)
  foreach(c "directory|it is a directory|${out}"
            "device|it is not a regular file \\(a device, a pipe or a socket\\), so its size cannot be read|/dev/zero"
            "missing|it cannot be opened \\(No such file or directory\\)|${out}/no_such_file.nes")
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 name)
    list(GET c 1 message)
    list(GET c 2 path)
    nesrun_case(${name} 2 "cannot be the game: ${message}\\." - PROGRAM romcheck ${path})
  endforeach()
  # Opening a pipe would wait for a writer that never comes.
  nesrun_case(fifo 2 "cannot be the game: it is not a regular file" - PROGRAM romcheck
    SHELL "rm -f '${out}/romcheck.fifo' && mkfifo '${out}/romcheck.fifo' && exec timeout 60 \"$NESRUN\" '${out}/romcheck.fifo'")
endif()

if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  add_dependencies(cyc_sanitize_tests nestrans)
  # The translator's inputs, each with the largest size its format allows.
  foreach(input "sites|site declaration file" "profile|profile of this image" "capture-log|capture log")
    string(REPLACE "|" ";" input "${input}")
    list(GET input 0 option)
    list(GET input 1 format)
    nesrun_case(${option}_huge 1 "larger than [0-9]+ bytes, the most a ${format} holds" - PROGRAM nestrans
      DIR ${out}/trans_${option} SHELL "${huge} '${out}/trans_${option}/in' \"$NESRUN\" '${len_ctr}' '${out}/trans_${option}' --${option} '${out}/trans_${option}/in'")
    if(NOT CYC_SANITIZE)
      nesrun_case(${option}_endless 1 "cannot read .* /dev/zero: larger than [0-9]+ bytes, the most a ${format} holds" -
        PROGRAM nestrans DIR ${out}/trans_${option}_endless
        SHELL "ulimit -v 524288 && exec \"$NESRUN\" '${len_ctr}' '${out}/trans_${option}_endless' --${option} /dev/zero")
    endif()
  endforeach()
  nesrun_case(image_huge 1 "larger than 134218256 bytes, the most an iNES image holds" - PROGRAM nestrans
    DIR ${out}/trans_image SHELL "${huge} '${out}/trans_image/in.nes' \"$NESRUN\" '${out}/trans_image/in.nes' '${out}/trans_image'")
  # An input among the sources is refused before anything is written; a
  # source that cannot be written leaves none of the others changed.
  nesrun_case(input_is_a_source 2 "the source .*native.cpp names --profile .*native.cpp, which it would replace"
    "${out}/trans_in/native.cpp:4" DIR ${out}/trans_in PROGRAM nestrans
    SHELL "echo '# p' > '${out}/trans_in/native.cpp' && exec \"$NESRUN\" '${len_ctr}' '${out}/trans_in' --profile '${out}/trans_in/native.cpp'")
  nesrun_case(sources_all_or_none 0 "cannot write the sources in .*: .*bank_03.cpp: Is a directory" - PROGRAM nestrans
    DIR ${out}/trans_out SHELL "mkdir '${out}/trans_out/bank_03.cpp' && ! \"$NESRUN\" '${len_ctr}' '${out}/trans_out' && [ \"$(ls -A '${out}/trans_out')\" = bank_03.cpp ] && rmdir '${out}/trans_out/bank_03.cpp'")
  # --entries in the sources' folder is one of its files, replaced with
  # them; nothing else is left there.
  set(d ${out}/trans_entries_inside)
  set(files "${d}/e.txt:>100|${d}/native.cpp:>0|${d}/ram_views.cpp:>0")
  foreach(bank 0 1 2 3 4 5 6 7)
    string(APPEND files "|${d}/bank_0${bank}.cpp:>0")
  endforeach()
  nesrun_case(entries_inside 0 "nestrans: [1-9][0-9]* pairs" "${files}" DIR ${d} PROGRAM nestrans LABELS sanitize
    SHELL "\"$NESRUN\" '${len_ctr}' '${d}' --bank-files 8 --entries '${d}/e.txt' && \"$NESRUN\" '${len_ctr}' '${d}/.' --bank-files 8 --entries '${d}/e.txt'")
  # --entries is an output like the sources: it may name no input (by any
  # name: a hard link is the same file) and no source. The input stays as
  # it was and nothing is written.
  # name | option and its file | the input's file | message
  set(d ${out}/trans_entries)
  foreach(c
      "image|--entries @D@/in.nes|@D@/in.nes|--entries .*in.nes names the image .*in.nes, which it would replace"
      "hard_link|--entries @D@/link.nes|@D@/in.nes|--entries .*link.nes names the image .*in.nes"
      "profile|--profile @D@/p.txt --entries @D@/p.txt|@D@/p.txt|--entries .*p.txt names --profile .*p.txt"
      "source|--profile @D@/p.txt --entries @D@/out/native.cpp|@D@/p.txt|the source .*native.cpp and --entries .*native.cpp name one file")
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 name)
    list(GET c 1 opts)
    list(GET c 2 kept)
    list(GET c 3 message)
    set(e ${d}_${name})
    string(REPLACE "@D@" "${e}" opts "${opts}")
    string(REPLACE "@D@" "${e}" kept "${kept}")
    set(make "cp '${len_ctr}' '${e}/in.nes' && chmod u+w '${e}/in.nes' && ln '${e}/in.nes' '${e}/link.nes' && echo '# p' > '${e}/p.txt' && mkdir '${e}/out'")
    # A run that went through ends with 7; a refusal must leave out empty
    # (the folder is emptied afterwards for the check of DIR).
    set(run "sh '${scripts}/file_kept.sh' '${kept}' \"$NESRUN\" '${e}/in.nes' '${e}/out' ${opts} && exit 7")
    nesrun_case(entries_${name} 2 "${message}" - PROGRAM nestrans DIR ${e}
      SHELL "${make} && ${run} || rc=$? && [ -z \"$(ls -A '${e}/out')\" ] && rm -r '${e}'/* && exit $rc")
  endforeach()

  # The translator says why the loader refuses an image, in the runner's
  # words (whose reading of the image the sanitizer build runs above).
  foreach(c "empty.nes|the file is empty"
            "header_only.nes|truncated: the header declares 24592 bytes, the file holds 16"
            "vs_system.nes|the header's console type is VS System, not the NES"
            "timing3.nes|the header's timing is 3 \\(Dendy\\)"
            "board44.nes|board 44 is not supported"
            "mmc3_submapper1.nes|board 4 \\(MMC3\\) does not accept this header \\(submapper 1\\)")
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 image)
    list(GET c 1 message)
    string(REPLACE ".nes" "" name "${image}")
    nesrun_case(refused_${name} 1 "image refused: .*${image}: ${message}" - PROGRAM nestrans LABELS native
      DIR ${out}/trans_refused_${name} ${fix}/${image} ${out}/trans_refused_${name})
  endforeach()

  # --bank-files is read whole and within its range.
  foreach(value "4294967297" "5x" "0" "65" " 5")
    string(MAKE_C_IDENTIFIER "bank_files_${value}" name)
    nesrun_case(${name} 2 "--bank-files needs a number of bank sources from 1 to 64" - PROGRAM nestrans LABELS native
      DIR ${out}/trans_${name} ${len_ctr} ${out}/trans_${name} --bank-files "${value}")
  endforeach()

  # A phase the region lacks (NTSC has 0-3, PAL 0-4) is refused by the
  # generator and the tester alike, the image's region counting for
  # --image; the tester's first line says the region an image ran in.
  # tool name | exit | message | arguments (@IMG@: a program the generator
  # writes for PAL, @NTSC@: one for NTSC)
  foreach(c
      "nesgen|ntsc_phase_4|2|phase is 0-3 on NTSC, 0-4 on PAL|1 @D@/x.nes --region ntsc --phase 4"
      "nesdiff|ntsc_phase_4|2|--phase 4: NTSC has the CPU/picture phases 0-3|--region ntsc --phase 4"
      "nesdiff|phase_4_needs_pal|2|--phase 4 is a PAL phase: give --region pal with it|--phase 4"
      "nesdiff|image_ntsc_phase_4|2|--phase 4: NTSC has the CPU/picture phases 0-3|--image @NTSC@ --phase 4"
      "nesdiff|image_region_from_header|0|^region: PAL \\(from the header\\)\n|--image @IMG@ --phase 4 --frames 2"
      "nesdiff|image_region_option|0|^region: NTSC \\(--region\\)\n|--image @IMG@ --region ntsc --frames 2")
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 tool)
    list(GET c 1 name)
    list(GET c 2 code)
    list(GET c 3 message)
    list(GET c 4 args)
    set(d ${out}/${tool}_${name})
    string(REPLACE "@D@" "${d}" args "${args}")
    string(REPLACE "@IMG@" "'${d}/pal.nes'" args "${args}")
    string(REPLACE "@NTSC@" "'${d}/ntsc.nes'" args "${args}")
    nesrun_case(${name} ${code} "${message}" "${d}/pal.nes:>0|${d}/ntsc.nes:>0" PROGRAM ${tool} DIR ${d} LABELS native
      SHELL "$<TARGET_FILE:nesgen> 7 '${d}/pal.nes' --region pal >/dev/null && $<TARGET_FILE:nesgen> 7 '${d}/ntsc.nes' --region ntsc >/dev/null && exec \"$NESRUN\" ${args}")
  endforeach()
endif()

# The runner's machine side.
cyc_gtest(runner_session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/runner_session_test.cpp
  LIBS nesrun_session cycrt LABELS windows)

# The translator's analysis of a small image and the replacement of its
# sources' folder (a build tool: native only).
if(NOT CMAKE_CROSSCOMPILING)
  cyc_gtest(translator_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/translator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/translator_ram_views_test.cpp ${CMAKE_CURRENT_LIST_DIR}/source_folder_test.cpp
    LIBS nestrans_core cycrt LABELS sanitize UNITY)
endif()
