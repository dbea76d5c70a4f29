// tools/qr_banner.h: the QR code image writer and the FIGlet text banner.
#pragma once

namespace quillane {

// Asks for a text and a file name, and saves the text's QR code as a PNG image in the
// home folder under that name plus ".png".
void generate_qrcode();

// Asks for a text and a font name, and prints the text as a FIGlet banner.
void generate_ascii_art();

}  // namespace quillane
