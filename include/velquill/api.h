/* Visibility of the functions that the editor exports to extension libraries.
 *
 * The editor is linked with its core symbols hidden by default where the build asks for it; every
 * function that extension libraries may call is marked VQ_API so that it stays visible to dlsym
 * and to libraries linked against the program. */
#ifndef VELQUILL_API_H
#define VELQUILL_API_H

#define VQ_API __attribute__((visibility("default")))

#endif /* VELQUILL_API_H */
