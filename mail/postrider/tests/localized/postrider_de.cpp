// A German resource library of postrider for the wizard tests: only its string table matters.
extern "C" int PostriderGermanTexts() { return 1; }
