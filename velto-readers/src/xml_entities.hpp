// Reference decoding of the XML tree reader: the five predefined names and
// numeric references; anything else stays literal.
#pragma once

#include <string>
#include <string_view>

namespace velto_readers::xml_entities {

std::string decode_entities(std::string_view text);

}  // namespace velto_readers::xml_entities
