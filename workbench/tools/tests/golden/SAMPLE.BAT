REM // ZW-CE: Start of SAMPLE.BAT 

@ECHO OFF
ECHO Type 'BLDDEMO' to build SAMPLE.

set IMGNODEBUGGER=1
set SAMPLE_GREETING=Hello from SAMPLE
set SAMPLE_EQUATION=a=b c
set SAMPLE_PERCENT=100%% of %%PATH%%
set SAMPLE_SPECIAL=a^&b^|c^<d^>e^^f
set SAMPLE_QUOTED=say "a&b" ^& go

REM // ZW-CE: End of SAMPLE.BAT 

