@rem ZW-CE: this file was written by ZW for CE
@set IMGPROFILER=1
