@echo off
rem Builds the image of the project that WINCE.BAT set up. A stand-in: it tells the
rem steps of a build on both streams, writes the files a build leaves and ends as
rem the caller asks:
rem     BLDDEMO_EXITCODE  its exit code (0 when not set)
rem     BLDDEMO_LOOP      when set, it never finishes: it reads a line of its input
rem                       after every report, until the input ends or it is stopped
if not defined _TGTPROJ goto noenv
echo BLDDEMO: building %_TGTPROJ% for %_TGTPLAT% on %_TGTCPUTYPE% %_TGTCPU%
if exist "%_PROJECTROOT%\OAK\MISC\CESYSGEN.BAT" call "%_PROJECTROOT%\OAK\MISC\CESYSGEN.BAT"
echo BLDDEMO: modules %CE_MODULES%
echo BLDDEMO: warning: the sample tree builds nothing real 1>&2
echo build of %_TGTPROJ%>"%_PROJECTROOT%\build.log"
echo nothing real was built>"%_PROJECTROOT%\build.wrn"
echo %_TGTPROJ% %_TGTPLAT%>"%_PROJECTROOT%\build.dat"
echo %CE_MODULES%>"%_PROJECTROOT%\sources.gen"
echo build of %_TGTPLAT% for %_TGTPROJ%>"%_PLATFORMROOT%\%_TGTPLAT%\build.log"
echo image of %_TGTPLAT%>"%_PLATFORMROOT%\%_TGTPLAT%\%_TGTPLAT%.bif"
if exist "%_FLATRELEASEDIR%" echo image of %_TGTPROJ%>"%_FLATRELEASEDIR%\NK.BIN"
if defined BLDDEMO_LOOP goto loop
echo BLDDEMO: done
if defined BLDDEMO_EXITCODE exit /b %BLDDEMO_EXITCODE%
exit /b 0

:loop
echo BLDDEMO: still building
set /p BLDDEMO_ANSWER=
if errorlevel 1 goto inputended
goto loop
:inputended
echo BLDDEMO: no more input, stopping 1>&2
exit /b 1

:noenv
echo BLDDEMO: run WINCE.BAT first 1>&2
exit /b 1
