@rem ZW-CE: this file was written by ZW for CE
@set CE_MODULES=nk coredll
@set COREDLL_COMPONENTS=coremain
