@echo off
rem ZW for CE: cleans the platform: runs BUILD -CLEAN, then deletes the build's data,
rem logs, warnings, errors, generated sources and .BIF files in the platform folder.
if not defined _PLATFORMROOT goto noenv
call build -clean
set ZARVCLPF_DIR=%_PLATFORMROOT%\%_TGTPLAT%
del /q "%ZARVCLPF_DIR%\build.dat" "%ZARVCLPF_DIR%\*.log" "%ZARVCLPF_DIR%\*.wrn" "%ZARVCLPF_DIR%\*.err" "%ZARVCLPF_DIR%\sources.gen" "%ZARVCLPF_DIR%\*.bif" 2>nul
set ZARVCLPF_DIR=
echo ZARVCLPF: platform %_TGTPLAT% cleaned
exit /b 0
:noenv
echo ZARVCLPF: run WINCE.BAT first 1>&2
exit /b 1
