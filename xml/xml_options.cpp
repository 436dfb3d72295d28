// The process-wide default parse and write options of the XML reader.
#include "xml/xml_options.h"

XmlParseOptions DefaultParseOptions;
XmlWriteOptions DefaultWriteOptions;
