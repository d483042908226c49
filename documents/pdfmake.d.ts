// The few pdfmake 0.3 entry points this interface uses. The published type
// package describes the callback API of 0.2, not the promise API of 0.3.

declare module 'pdfmake/build/pdfmake' {
  /** The Buffer of pdfmake's bundle: a Uint8Array that also writes itself in base64. */
  export interface OctetsPdfmake extends Uint8Array<ArrayBuffer> {
    toString(encodage?: 'base64'): string;
  }
  interface DocumentPdfmake {
    getBuffer(): Promise<OctetsPdfmake>;
  }
  interface Pdfmake {
    createPdf(definition: object): DocumentPdfmake;
    addVirtualFileSystem(vfs: Record<string, string>): void;
    setFonts(polices: Record<string, Record<'normal' | 'bold' | 'italics' | 'bolditalics', string>>): void;
    /** Called with the share of the drawn items written so far (0 to 1), for the documents created after it is set. */
    setProgressCallback(suivi: ((part: number) => void) | undefined): void;
  }
  const pdfMake: Pdfmake;
  export default pdfMake;
}

declare module 'pdfmake/build/vfs_fonts' {
  const vfs: Record<string, string>;
  export default vfs;
}

// Node's build, used by the tests to write real PDFs from the same page descriptions.
declare module 'pdfmake' {
  interface DocumentPdfmake {
    getBuffer(): Promise<Uint8Array>;
    getBase64(): Promise<string>;
  }
  interface PdfmakeNode {
    createPdf(definition: object): DocumentPdfmake;
    setFonts(polices: Record<string, Record<'normal' | 'bold' | 'italics' | 'bolditalics', string>>): void;
    setLocalAccessPolicy(autorise: (chemin: string) => boolean): void;
    setUrlAccessPolicy(autorise: (url: string) => boolean): void;
  }
  const pdfmake: PdfmakeNode;
  export default pdfmake;
}
