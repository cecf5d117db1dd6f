import { readFile } from "fs";
/** Reads a point. @param name the file */
interface Point<T> { x: number; label?: T }
@sealed
export class Store<T> extends Base implements Iterable<T> {
  private items: Map<string, T> = new Map();
  async get(key: string): Promise<T | undefined> {
    if (!/^[a-z]+$/i.test(key)) return undefined; // FIXME
    const n = 0xFFn + 1_000 / 2.5;
    return this.items.get(`k:${key.trim()}:\n`);
  }
}
