@echo off
rem The settings of the project SAMPLE, on top of those of WINCE.BAT.
set IMGNODEBUGGER=1
set SAMPLE_GREETING=Hello from SAMPLE
set SAMPLE_EQUATION=a=b c
set _PROJECTNOTE=the build environment's own kind of name
