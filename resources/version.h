#pragma once
// The program's version, shared by the version record and anything that reports it.
#define VERIF_FILE_VERSION 1, 1, 0, 23
#define VERIF_FILE_VERSION_TEXT "1.1.0.23"
#define VERIF_PRODUCT_VERSION 1, 1, 0, 23
#define VERIF_PRODUCT_VERSION_TEXT "1.0.0.0"
#define VERIF_COMPANY_NAME "Atelier Verif"
